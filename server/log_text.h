// How client input and addresses appear in the log.
#pragma once

#include <asio/ip/basic_endpoint.hpp>
#include <string>
#include <string_view>

namespace skyweave::server {

// A short printable sample of bad input, quoted.
inline std::string scrubbed(std::string_view bytes) {
  constexpr std::size_t kSampleBytes = 40;
  std::string sample;
  for (const char c : bytes.substr(0, kSampleBytes)) {
    sample.push_back(c >= 0x20 && c < 0x7f ? c : '.');
  }
  if (bytes.size() > kSampleBytes) sample += "...";
  return "\"" + sample + "\"";
}

// "address:port".
template <typename Protocol>
std::string endpointText(const asio::ip::basic_endpoint<Protocol>& endpoint) {
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

}  // namespace skyweave::server
