// The share of one core this process used between two readings, and the CPU time of the calling
// thread (which, unlike the wall clock, does not count the time another process had the core).
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <chrono>

namespace skyweave::server {

class CpuMeter {
 public:
  CpuMeter() : cpuAt_(cpuSeconds()), wallAt_(std::chrono::steady_clock::now()) {}

  // Percent of one core since the previous call (or construction).
  double percentSinceLast() {
    const double cpu = cpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    const double wallSeconds = std::chrono::duration<double>(wall - wallAt_).count();
    const double percent = wallSeconds > 0 ? 100.0 * (cpu - cpuAt_) / wallSeconds : 0.0;
    cpuAt_ = cpu;
    wallAt_ = wall;
    return percent;
  }

 private:
  static double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  double cpuAt_;
  std::chrono::steady_clock::time_point wallAt_;
};

inline std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace skyweave::server
