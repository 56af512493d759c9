// The relay under load: started on a core of its own, its statistics lines and its log read as
// they come, its memory sampled. Options that the program does not know (an older build, measured
// for comparison) are left out and named.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pinned_process.h"

namespace skyweave::bench {

struct ServerFigures {
  double cpuPercent = 0;
  std::size_t peakResidentBytes = 0;
  std::size_t residentBytes = 0;
  double logBytesPerSecond = 0;
  // The longest tick of each statistics line (empty: the server does not say). On a virtual
  // machine a tick's CPU time also holds the moments the host took the core away.
  std::vector<double> longestTicksMs;
  std::map<std::string, long long> counted;  // the statistics' counters, summed
};

// What `program --help` prints.
std::string helpOf(const std::string& program);

class ServerUnderTest {
 public:
  // Each entry of options is an option and its value. Throws when the server does not start.
  ServerUnderTest(const std::string& program, const std::vector<std::vector<std::string>>& options,
                  int core);
  ~ServerUnderTest();
  ServerUnderTest(const ServerUnderTest&) = delete;
  ServerUnderTest& operator=(const ServerUnderTest&) = delete;

  int port() const { return port_; }
  const std::vector<std::string>& unknownOptions() const { return unknownOptions_; }
  std::size_t residentBytes() const { return residentBytesOf(child_.pid); }

  // The figures count from here (the server's counters and longest tick from its first
  // statistics line that covers no time before).
  void startMeasuring();
  ServerFigures figures();

 private:
  void readStatistics();
  // With mutex_ held: one statistics line of the measuring.
  void addStatistics(const std::string& line);
  void readLog();
  void sampleMemory();

  ChildProcess child_;
  int port_ = 0;
  std::vector<std::string> unknownOptions_;
  std::atomic<bool> stop_{false};
  std::thread statistics_, log_, memory_;

  std::mutex mutex_;  // guards what the threads gather below
  double cpuAtStart_ = 0;
  std::chrono::steady_clock::time_point startedMeasuringAt_;
  std::size_t logBytes_ = 0;
  std::size_t peakResident_ = 0;
  ServerFigures gathered_;
};

}  // namespace skyweave::bench
