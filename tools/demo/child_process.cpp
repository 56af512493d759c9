/*
 * Runs a program as a child with posix_spawn: its stdout and stderr go to files and its stdin
 * reads /dev/null. It is ended by signalling the whole tree of processes found under it in /proc.
 * running() polls with a non-blocking waitpid and records the exit status once the child is
 * reaped. stop() sends SIGTERM, polls every 20 ms until the grace runs out, then sends SIGKILL and
 * blocks until the child is reaped. A pid_ of -1 marks a child that never started or is already
 * reaped, so later calls do nothing.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace skyweave::demo {
namespace {

constexpr auto kStopPoll = std::chrono::milliseconds(20);
constexpr auto kDestructorGrace = std::chrono::seconds(2);

int openOutput(const std::filesystem::path& file) {
  // O_CLOEXEC keeps the file out of other children; the spawned child receives it only through the
  // dup2 actions.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
  return fd;
}

// Sends the signal to the process and to every process below it in the tree of parents and
// children, as /proc shows it now. The child stays unreaped until this returns, so its number is
// still its own.
void signalTree(pid_t root, int signal) {
  std::map<pid_t, std::vector<pid_t>> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;  // ended meanwhile
    // "PID (COMMAND) STATE PPID ...": the command may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent) children[parent].push_back(std::stoi(name));
  }
  std::vector<pid_t> tree = {root};
  // tree grows while it is read, so this one breadth-first pass reaches grandchildren and
  // everything deeper.
  for (std::size_t next = 0; next < tree.size(); ++next)
    for (pid_t child : children[tree[next]]) tree.push_back(child);
  for (pid_t pid : tree) ::kill(pid, signal);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command,
                           const std::filesystem::path& outputFile,
                           const std::filesystem::path& errorFile)
    : name_(std::filesystem::path(command.at(0)).filename().string()) {
  const int out = openOutput(outputFile);
  // For one file, dup shares a single open file description and offset, so stdout and stderr
  // interleave instead of overwriting each other.
  const int err = errorFile == outputFile ? ::dup(out) : openOutput(errorFile);
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out);
  ::close(err);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(error));
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) stop(kDestructorGrace);
}

void ChildProcess::reap(int waitFlags) {
  if (pid_ <= 0) return;
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid_, &status, waitFlags);
  } while (reaped < 0 && errno == EINTR);
  // With WNOHANG a still-running child gives 0, so pid_ stays set and running() stays true.
  if (reaped != pid_) return;
  // A child ended by signal N reports 128 + N; SIGKILL (9) gives 137.
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
}

bool ChildProcess::running() {
  reap(WNOHANG);
  return pid_ > 0;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!running()) return;
  signalTree(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kStopPoll);
  if (!running()) return;
  signalTree(pid_, SIGKILL);
  reap(0);
}

}  // namespace skyweave::demo
