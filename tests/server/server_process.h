// The real skyweave-server as a child process on a loopback port it picks itself. The port is
// read from its "listening on" line; its log (stderr) is collected for the tests to look at.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyweave::server::testing {

class ServerProcess {
 public:
  // Starts the server with --listen 127.0.0.1 (unless the extra options give --listen) --port 0
  // and the given extra options; throws if it does not announce its port within a few seconds.
  explicit ServerProcess(std::vector<std::string> extraOptions = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  // Polls the log until a line contains text (true) or the timeout passes (false).
  bool waitForLog(std::string_view text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  const std::string& log();
  bool running();
  void signal(int number);
  // Closes the test's end of the server's stdout, as a reader that went away does; statistics
  // lines are no longer collected.
  void closeStdout();
  // Polls until the server has exited (its exit status) or the timeout passes (nothing).
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The sum of counter name ("name=N") over the statistics lines so far (--stats-interval).
  std::uint64_t counted(std::string_view name);
  // Polls the statistics until counter name reaches atLeast (true) or the timeout passes.
  bool waitForCount(std::string_view name, std::uint64_t atLeast,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  void drainLog();

  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
  int port_ = 0;
  std::optional<int> exitStatus_;
  std::string log_;
};

}  // namespace skyweave::server::testing
