/*
 * Starts the server binary pinned to a core, listening on loopback with port 0, and passes only
 * the options its --help output mentions; it then reads the chosen port from the server's first
 * stdout line. Three threads then run alongside it: one sums the stdout statistics lines into
 * counters and longest ticks, one counts stderr bytes, and one samples resident memory for the
 * peak. They share their gathered state under mutex_, which startMeasuring resets and figures()
 * turns into rates over the time since. The destructor sets stop_, sends SIGTERM and joins the
 * threads once the server's pipes close.
 */
#include "server_under_test.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace skyweave::bench {

std::string helpOf(const std::string& program) {
  std::string text;
  // The 2>&1 captures help printed on either stream; if popen fails, the empty text makes every
  // requested option count as unknown.
  if (std::FILE* pipe = popen((program + " --help 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

namespace {

// The server prints its statistics this often; a line covers the interval before it.
constexpr std::chrono::seconds kStatsInterval{1};

int readPort(int fd) {
  std::string line;
  char c;
  pollfd ready{fd, POLLIN, 0};
  // Reads one byte at a time so nothing past the first newline is consumed, which leaves later
  // statistics lines on the same fd for readStatistics; it gives up after 10 s with no byte.
  while (line.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0 &&
         read(fd, &c, 1) == 1) {
    line.push_back(c);
  }
  if (!line.starts_with("listening on ")) throw std::runtime_error("server did not start");
  return std::stoi(line.substr(line.rfind(':') + 1));
}

}  // namespace

ServerUnderTest::ServerUnderTest(const std::string& program,
                                 const std::vector<std::vector<std::string>>& options, int core) {
  const std::string help = helpOf(program);
  std::vector<std::string> command = {program,
                                      "--listen",
                                      "127.0.0.1",
                                      "--port",
                                      "0",
                                      "--stats-interval",
                                      std::to_string(kStatsInterval.count())};
  for (const std::vector<std::string>& option : options) {
    // An option counts as known only if the help text shows it followed by a space.
    if (help.find(option.front() + " ") == std::string::npos) {
      unknownOptions_.push_back(option.front());
      continue;
    }
    command.insert(command.end(), option.begin(), option.end());
  }
  child_ = startPinned(command, core);
  port_ = readPort(child_.stdoutFd);
  statistics_ = std::thread([this] { readStatistics(); });
  log_ = std::thread([this] { readLog(); });
  memory_ = std::thread([this] { sampleMemory(); });
  startMeasuring();
}

ServerUnderTest::~ServerUnderTest() {
  stop_ = true;
  kill(child_.pid, SIGTERM);
  memory_.join();
  statistics_.join();  // both pipes end with the server
  log_.join();
  stopChild(child_);
}

void ServerUnderTest::startMeasuring() {
  std::lock_guard lock(mutex_);
  cpuAtStart_ = cpuSecondsOf(child_.pid);
  startedMeasuringAt_ = std::chrono::steady_clock::now();
  logBytes_ = 0;
  peakResident_ = residentBytesOf(child_.pid);
  gathered_ = {};
}

ServerFigures ServerUnderTest::figures() {
  std::lock_guard lock(mutex_);
  ServerFigures figures = gathered_;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - startedMeasuringAt_).count();
  // For example, 0.5 s of server CPU over 2 s of measuring gives 25.
  figures.cpuPercent = 100.0 * (cpuSecondsOf(child_.pid) - cpuAtStart_) / seconds;
  figures.residentBytes = residentBytesOf(child_.pid);
  figures.peakResidentBytes = std::max(peakResident_, figures.residentBytes);
  figures.logBytesPerSecond = static_cast<double>(logBytes_) / seconds;
  return figures;
}

void ServerUnderTest::readStatistics() {
  std::string line;
  char c;
  while (read(child_.stdoutFd, &c, 1) == 1) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    std::lock_guard lock(mutex_);
    // A line arriving within one interval of startMeasuring covers time before it, so it is
    // dropped.
    if (std::chrono::steady_clock::now() >= startedMeasuringAt_ + kStatsInterval) {
      addStatistics(line);
    }
    line.clear();
  }
}

// "stats pilots=N in=R/s ... name=N ... tick-max=Tms cpu=P%": counters are summed; rates,
// shares and the numbers of pilots, connections, relays and cells are not.
void ServerUnderTest::addStatistics(const std::string& line) {
  std::istringstream fields(line);
  std::string field;
  while (fields >> field) {
    const std::size_t equals = field.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = field.substr(0, equals), value = field.substr(equals + 1);
    if (name == "tick-max") {
      gathered_.longestTicksMs.push_back(std::stod(value));
    } else if (name != "pilots" && name != "connections" && name != "relays" &&
               name != "remote-pilots" && name != "cells" && !value.empty() &&
               value.find_first_not_of("0123456789") == std::string::npos) {
      gathered_.counted[name] += std::stoll(value);
    }
  }
}

void ServerUnderTest::readLog() {
  char buffer[65536];
  ssize_t n;
  while ((n = read(child_.stderrFd, buffer, sizeof buffer)) > 0) {
    std::lock_guard lock(mutex_);
    logBytes_ += static_cast<std::size_t>(n);
  }
}

void ServerUnderTest::sampleMemory() {
  // stop_ is checked every 20 ms, so the destructor's join waits at most about that long.
  while (!stop_) {
    const std::size_t resident = residentBytesOf(child_.pid);
    {
      std::lock_guard lock(mutex_);
      peakResident_ = std::max(peakResident_, resident);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace skyweave::bench
