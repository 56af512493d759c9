// Child processes pinned to one core, and the CPU time a process has used (from /proc).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace skyweave::bench {

// Pins the calling thread to core (no-op when core < 0).
void pinToCore(int core);

struct ChildProcess {
  pid_t pid = -1;
  int stdoutFd = -1;  // the child's stdout, for reading
};

// Starts program with arguments on core (stdout piped back, stderr to /dev/null).
ChildProcess startPinned(const std::vector<std::string>& command, int core);
// Stops the child and waits for it; then closes its stdout.
void stopChild(ChildProcess& child);

// User plus system CPU seconds of the process so far.
double cpuSecondsOf(pid_t pid);

}  // namespace skyweave::bench
