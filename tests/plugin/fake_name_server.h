// A name server on a loopback port for the plug-in's name lookups: it answers every query for an
// IPv4 address with one address, answers that no such name exists, or never answers at all, as
// a name server behind a lost route would.
#pragma once

#include <array>
#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace skyweave::testing {

class FakeNameServer {
 public:
  enum class Behaviour { Answer, NoSuchName, Silent };

  // Binds UDP 127.0.0.1 on a free port; answers (unless Silent) from a thread of its own.
  explicit FakeNameServer(Behaviour behaviour, std::string address = "127.0.0.1");
  ~FakeNameServer();
  FakeNameServer(const FakeNameServer&) = delete;
  FakeNameServer& operator=(const FakeNameServer&) = delete;

  // "127.0.0.1:PORT", as a name lookup's list of name servers.
  std::string serverList() const;
  // Queries received so far.
  int queries() const { return queries_; }

 private:
  void receiveNext();
  void answer(std::size_t size);

  Behaviour behaviour_;
  asio::ip::address_v4 address_;
  asio::io_context io_;
  asio::ip::udp::socket socket_{io_};
  std::array<std::uint8_t, 512> query_{};
  asio::ip::udp::endpoint from_;
  std::atomic<int> queries_{0};
  std::thread thread_;
};

}  // namespace skyweave::testing
