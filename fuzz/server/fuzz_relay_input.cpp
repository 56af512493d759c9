// Drives the relay with arbitrary client input: connections, stream bytes framed into lines,
// datagrams from the client's own or another address, position reports with any text in one of
// their values, clock ticks and lost connections. The input's first bytes set up the server:
// open or with accounts, its line and report rates, and which connections' streams are backed
// up. Every text the relay sends must frame at a plug-in as whole records, every datagram must
// be one position record of forty finite values that a plug-in reads whole, and no pilot's
// position is ever sent back to that pilot.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "accounts.h"
#include "event_log.h"
#include "line_reader.h"
#include "pilot.h"
#include "relay.h"
#include "server_options.h"
#include "wire/client_messages.h"
#include "wire/number_format.h"
#include "wire/server_records.h"

namespace {

using namespace skyweave;
using namespace skyweave::server;

class CheckingOutput final : public RelayOutput {
 public:
  explicit CheckingOutput(std::uint8_t backedUp) : backedUp_(backedUp) {}

  // The pilot whose report the relay is handling, if any: none of its datagrams may go to it.
  const Pilot* sender = nullptr;

  void sendText(ConnectionId, std::string_view text) override {
    TcpInbox inbox;
    inbox.append(text);
    ServerRecord record;
    while (inbox.next(record)) {
    }
    if (!inbox.pending().empty() || text.empty() || text.back() != '\n') std::abort();
  }
  void sendDatagrams(std::string_view body,
                     std::span<const DatagramDestination> destinations) override {
    for (const DatagramDestination& destination : destinations) {
      if (sender && sender->udpEndpoint && destination.endpoint == &*sender->udpEndpoint) {
        std::abort();
      }
      const std::string datagram =
          std::to_string(destination.slot) + std::string(body) + std::string(destination.tail);
      const std::optional<DatagramHead> head = parseDatagramHead(datagram);
      if (!head || head->number < kFirstSlot || head->number > kLastSlot ||
          head->type != kPositionRecord || datagram.size() > kMaxRecordBytes ||
          datagram.find('\0') != std::string::npos) {
        std::abort();
      }
      const PositionFields fields = parsePositionFields(head->rest);
      for (const std::string_view text : fields.text) {
        if (!std::isfinite(parseFloat(text))) std::abort();
      }
    }
  }
  bool textWaiting(ConnectionId connection) const override {
    return connection >= 1 && connection <= 8 && ((backedUp_ >> (connection - 1)) & 1) != 0;
  }
  void closeConnection(ConnectionId) override {}

 private:
  std::uint8_t backedUp_;  // a bit for each connection whose stream is not yet out
};

struct Script {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string_view chunk() {
    const std::size_t length = std::min<std::size_t>(byte() * 4u, size);
    std::string_view text(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    return text;
  }
};

// Users u10 to u13, each with the password "pw", as the seeds log in.
const Accounts& accounts() {
  static const Accounts loaded = [] {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("skyweave-fuzz-accounts-" + std::to_string(getpid()));
    std::ofstream(file) << "u10:pw\nu11:pw\nu12:pw\nu13:pw\n";
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string error;
    std::optional<Accounts> read = Accounts::load(file.string(), error);
    std::filesystem::remove(file);
    if (!read) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return *read;
  }();
  return loaded;
}

// A rate from one byte: 0 for no limit to speak of, else that many a second.
double rateOf(std::uint8_t byte) { return byte == 0 ? 1e9 : byte; }

// The logged-in pilot whose client number a datagram starts with, if any.
const Pilot* senderOf(const Relay& relay, std::string_view datagram) {
  int clientId = 0;
  const auto [end, error] =
      std::from_chars(datagram.data(), datagram.data() + datagram.size(), clientId);
  if (error != std::errc{}) return nullptr;
  const auto found = relay.localPilots().find(clientId);
  return found == relay.localPilots().end() ? nullptr : found->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script{data, size};
  ServerOptions options;
  options.maxLineBytes = 256;
  const bool withAccounts = (script.byte() & 1) != 0;
  options.maxLinesPerSecond = rateOf(script.byte());
  options.maxReportsPerSecond = rateOf(script.byte());
  static std::FILE* const devNull = std::fopen("/dev/null", "w");
  EventLog log(devNull);
  CheckingOutput output(script.byte());
  Relay relay(options, withAccounts ? std::optional<Accounts>(accounts()) : std::nullopt, output,
              log);
  std::map<ConnectionId, LineReader> connections;
  Clock::time_point now{};
  ConnectionId nextId = 1;
  const auto peer = asio::ip::make_address("127.0.0.1");

  while (script.size > 0) {
    const std::uint8_t op = script.byte();
    const ConnectionId id = 1 + script.byte() % 4;
    switch (op % 6) {
      case 0:
        if (nextId <= 4) {
          relay.connected(nextId, {peer, static_cast<unsigned short>(40000 + nextId)}, now);
          connections.emplace(nextId, LineReader(options.maxLineBytes));
          ++nextId;
        }
        break;
      case 1: {
        const auto found = connections.find(id);
        const std::string_view bytes = script.chunk();
        if (found == connections.end()) break;
        const bool framed = found->second.feed(bytes, [&](std::string_view line) {
          relay.lineReceived(id, line, now);
          return true;
        });
        if (!framed) relay.connectionLost(id, "line too long", now);
        break;
      }
      case 2: {
        const std::uint8_t how = script.byte();
        const ReceivedDatagram datagram{script.chunk(),
                                        {how % 4 == 0 ? asio::ip::make_address("127.0.0.2") : peer,
                                         static_cast<unsigned short>(50000 + id)},
                                        how % 8 == 7};
        const bool backlogged = script.byte() % 2 == 0;
        output.sender = senderOf(relay, datagram.bytes);
        relay.datagramsReceived({&datagram, 1}, backlogged, now);
        output.sender = nullptr;
        break;
      }
      case 3:
        now += std::chrono::milliseconds(script.byte() * 10);
        relay.tick(now);
        break;
      case 4:
        relay.connectionLost(id, "closed", now);
        break;
      case 5: {
        // A report of one of the client numbers the seeds log in, from the connection's own
        // address, with any text, repeated up to three times, in one of its values.
        const int clientId = 10 + script.byte() % 4;
        const int field = 1 + script.byte() % kPositionReportValues;
        const int repeats = 1 + script.byte() % 3;
        const std::string_view text = script.chunk();
        std::string report = std::to_string(clientId) + std::string(kPositionKeyword);
        for (int value = 1; value <= kPositionReportValues; ++value) {
          report += "|";
          if (value != field) {
            report += std::to_string(value);
            continue;
          }
          for (int i = 0; i < repeats; ++i) report += text;
        }
        const ReceivedDatagram datagram{report, {peer, static_cast<unsigned short>(50000 + id)}};
        output.sender = senderOf(relay, datagram.bytes);
        relay.datagramsReceived({&datagram, 1}, false, now);
        output.sender = nullptr;
        break;
      }
    }
  }
  return 0;
}
