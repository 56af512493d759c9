// A name server on a loopback port for the plug-in's name lookups: it answers every query for an
// IPv4 address with one address, answers that no such name exists, or never answers at all, as
// a name server behind a lost route would.
#pragma once

#include <netinet/in.h>

#include <atomic>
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
  void serve();

  Behaviour behaviour_;
  in_addr address_{};
  int socket_ = -1;
  int port_ = 0;
  std::atomic<int> queries_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace skyweave::testing
