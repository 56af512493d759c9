// Child processes pinned to one core, and the CPU time a process has used (from /proc).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace skyweave::bench {

// Pins the calling thread to core (no-op when core < 0).
void pinToCore(int core);

struct ChildProcess {
  pid_t pid = -1;
  int stdoutFd = -1;  // the child's stdout and stderr, for reading
  int stderrFd = -1;
};

// Starts program with arguments on core, its stdout and stderr piped back.
ChildProcess startPinned(const std::vector<std::string>& command, int core);
// Stops the child and waits for it; then closes the pipes.
void stopChild(ChildProcess& child);

// User plus system CPU seconds of the process so far.
double cpuSecondsOf(pid_t pid);
// The process's resident memory now.
std::size_t residentBytesOf(pid_t pid);

}  // namespace skyweave::bench
