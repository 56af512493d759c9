// A program run as a child process, its stdout and stderr going to files. Stopping it signals the
// child and every process it started that still runs under it: a launcher that runs the program
// as its own child (unshare) ignores SIGTERM, and the program must end all the same. The
// destructor ends a child that still runs (SIGTERM, then SIGKILL after a grace period) and reaps
// it, so no run leaves processes behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace skyweave::demo {

class ChildProcess {
 public:
  // Starts command[0] (a path) with the rest as its arguments, stdout to outputFile and stderr
  // to errorFile (both created afresh; they may be the same file). Throws std::runtime_error
  // when a file cannot be opened or the program cannot be started.
  ChildProcess(const std::vector<std::string>& command, const std::filesystem::path& outputFile,
               const std::filesystem::path& errorFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reaps the child if it has ended; true while it runs.
  bool running();
  // The exit code, or 128 plus the signal that ended it; nothing while it runs.
  std::optional<int> exitStatus() const { return exitStatus_; }
  // Sends SIGTERM to the child and its descendants, waits up to `grace` for the child to end,
  // then sends SIGKILL to what is left of them and reaps the child.
  void stop(std::chrono::milliseconds grace);
  // The program's file name, for messages.
  const std::string& name() const { return name_; }

 private:
  void reap(int waitFlags);

  pid_t pid_ = -1;
  std::string name_;
  std::optional<int> exitStatus_;
};

}  // namespace skyweave::demo
