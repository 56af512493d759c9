// A nats-server of a test's own, on a free loopback port, as a child process. It can be stopped
// and started again on the same port, as an operator restarting NATS would. Its log and ports
// file live in a temporary folder removed with it.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/temporary_folder.h"

namespace skyweave::server::testing {

class NatsProcess {
 public:
  // Starts nats-server (NATS_SERVER_PATH) on 127.0.0.1 and a port it picks; throws
  // std::runtime_error when it does not name its port within a few seconds.
  NatsProcess();
  ~NatsProcess();
  NatsProcess(const NatsProcess&) = delete;
  NatsProcess& operator=(const NatsProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return "nats://127.0.0.1:" + std::to_string(port_); }
  // Ends the server (SIGTERM) and waits for it.
  void stop();
  // Starts it again on the same port.
  void restart();

 private:
  void spawn(int port);

  skyweave::testing::TemporaryFolder folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace skyweave::server::testing
