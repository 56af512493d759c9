/*
 * Starts programs pinned to one core with stdout and stderr piped back, stops them, and reads a
 * process's resident memory and CPU time from /proc. startPinned forks and pins the child before
 * exec; stopChild reaps that child and closes its pipes.
 */
#include "pinned_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace skyweave::bench {

void pinToCore(int core) {
  if (core < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  // Pid 0 means the calling thread, so threads it starts later inherit the pin.
  sched_setaffinity(0, sizeof set, &set);
}

ChildProcess startPinned(const std::vector<std::string>& command, int core) {
  int out[2], err[2];
  // O_CLOEXEC keeps these ends out of the exec'd program; dup2 clears it on the copies at 1 and 2.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    pinToCore(core);
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Closing the write ends lets reads here see end of file once the child exits.
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

void stopChild(ChildProcess& child) {
  if (child.pid <= 0) return;
  kill(child.pid, SIGTERM);
  waitpid(child.pid, nullptr, 0);
  close(child.stdoutFd);
  close(child.stderrFd);
  // Reset to defaults, a second call returns at once.
  child = {};
}

std::size_t residentBytesOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // VmRSS is in kB: "VmRSS:   2048 kB" gives 2097152 bytes.
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

double cpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // Fields after the command name (which may hold blanks) start after the last ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  // Skips fields 3 to 13, leaving utime and stime, in clock ticks.
  for (int field = 3; field < 14; ++field) fields >> skip;
  unsigned long long userTicks = 0, systemTicks = 0;
  fields >> userTicks >> systemTicks;
  return static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace skyweave::bench
