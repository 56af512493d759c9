/*
 * Spawns the server binary with its stdout and stderr piped back, and reads the first stdout line
 * byte by byte to learn the port it chose. After that both pipes are non-blocking, and drainLog
 * gathers whatever they hold into log_; the wait, count and exit methods poll through it.
 * running() reaps the child with WNOHANG and keeps its exit status, so the destructor only signals
 * a child that has not yet been reaped.
 */
#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace skyweave::server::testing {

namespace {

constexpr std::string_view kListeningPrefix = "listening on ";

using Clock = std::chrono::steady_clock;

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> extraOptions) {
  std::vector<std::string> arguments = {SKYWEAVE_SERVER_PATH, "--port", "0"};
  if (std::find(extraOptions.begin(), extraOptions.end(), "--listen") == extraOptions.end()) {
    arguments.insert(arguments.end(), {"--listen", "127.0.0.1"});
  }
  arguments.insert(arguments.end(), extraOptions.begin(), extraOptions.end());
  std::vector<char*> argv;
  // argv points into the strings of arguments, so arguments must outlive the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write ends lets reads see end of file once the child is gone.
  close(out[1]);
  close(err[1]);
  stdoutFd_ = out[0];
  stderrFd_ = err[0];
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
  // Non-blocking, so drainLog's read loops stop on an empty pipe instead of hanging; stdout stays
  // blocking until the port line has been read.
  fcntl(stderrFd_, F_SETFL, O_NONBLOCK);

  // The first stdout line names the port.
  std::string firstLine;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (firstLine.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd ready{stdoutFd_, POLLIN, 0};
    // The 100 ms poll lets the deadline be checked; reading one byte at a time leaves any later
    // output in the pipe for drainLog.
    if (poll(&ready, 1, 100) <= 0) continue;
    char c;
    // Zero (the server exited) or an error ends the loop with whatever has been read.
    if (read(stdoutFd_, &c, 1) != 1) break;
    firstLine.push_back(c);
  }
  if (!firstLine.starts_with(kListeningPrefix)) {
    drainLog();
    throw std::runtime_error("server did not announce its port: " + firstLine + log_);
  }
  // For a line ending ":40123\n" this gives 40123; stoi stops at the newline.
  port_ = std::stoi(firstLine.substr(firstLine.rfind(':') + 1));
  fcntl(stdoutFd_, F_SETFL, O_NONBLOCK);
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (stdoutFd_ >= 0) close(stdoutFd_);
  close(stderrFd_);
}

// Each loop runs until read returns 0, or -1 on an empty non-blocking pipe.
void ServerProcess::drainLog() {
  char buffer[4096];
  ssize_t n;
  while ((n = read(stderrFd_, buffer, sizeof buffer)) > 0) log_.append(buffer, n);
  // Statistics lines on stdout join the log.
  while (stdoutFd_ >= 0 && (n = read(stdoutFd_, buffer, sizeof buffer)) > 0) log_.append(buffer, n);
}

const std::string& ServerProcess::log() {
  drainLog();
  return log_;
}

bool ServerProcess::waitForLog(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    drainLog();
    if (log_.find(text) != std::string::npos) return true;
    pollfd ready{stderrFd_, POLLIN, 0};
    poll(&ready, 1, 20);
  } while (Clock::now() < deadline);
  return false;
}

// Sums the counter over complete "stats pilots=" lines only: with lines "… sent=3" and "… sent=4"
// the result is 7; the leading space and '=' keep "sent" from matching a longer name ending in it.
std::uint64_t ServerProcess::counted(std::string_view name) {
  drainLog();
  const std::string field = " " + std::string(name) + "=";
  std::uint64_t total = 0;
  constexpr std::string_view kStats = "stats pilots=";
  for (std::size_t line = log_.find(kStats); line != std::string::npos;
       line = log_.find(kStats, line + 1)) {
    const std::size_t end = log_.find('\n', line);
    if (end == std::string::npos) break;  // still being written
    const std::size_t at = log_.find(field, line);
    // A field found past this line's end belongs to a later line, so it is not counted here.
    if (at < end) total += std::stoull(log_.substr(at + field.size()));
  }
  return total;
}

bool ServerProcess::waitForCount(std::string_view name, std::uint64_t atLeast,
                                 std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (counted(name) < atLeast) {
    if (Clock::now() >= deadline) return false;
    // Statistics lines arrive on stdout, so this waits on that pipe.
    pollfd ready{stdoutFd_, POLLIN, 0};
    poll(&ready, 1, 20);
  }
  return true;
}

bool ServerProcess::running() {
  int status = 0;
  // Once reaped, pid_ becomes -1, so neither later calls nor the destructor wait on the child
  // again; a child killed by a signal is stored as -1.
  if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return pid_ > 0;
}

void ServerProcess::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

void ServerProcess::closeStdout() {
  // Draining first keeps the statistics already in the pipe; afterwards drainLog skips stdout
  // because the fd is -1.
  drainLog();
  close(stdoutFd_);
  stdoutFd_ = -1;
}

std::optional<int> ServerProcess::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (running()) {
    if (Clock::now() >= deadline) return std::nullopt;
    pollfd ready{stderrFd_, POLLIN, 0};
    poll(&ready, 1, 20);
    drainLog();
  }
  return exitStatus_;
}

}  // namespace skyweave::server::testing
