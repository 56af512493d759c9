// The walk that indexes the simulator's Aircraft folder runs in steps from a flight loop, inside
// the simulator's frame: each step must end near its millisecond however large the folder, and
// the whole index should be ready moments after the first missing model asks for it. The folder
// is generated: 400 aircraft of 125 files each (one .acf, objects, textures, five liveries),
// 50,000 files in 3,621 folders. Each iteration is one full index, pass by pass through the
// plug-in's own flight loop; the counters give the longest pass and the 99th percentile. The
// floor is the bare listing of the same tree in one go.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "inbound/model_matching.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kGroups = 20;
constexpr int kAircraftPerGroup = 20;
constexpr int kObjectFiles = 24;
constexpr int kTextureFiles = 50;
constexpr int kLiveries = 5;
constexpr int kFilesPerLivery = 10;

void touch(const fs::path& file) {
  std::ofstream out(file);
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A simulator folder whose Aircraft folder holds the generated tree.
class SimulatorFolder {
 public:
  SimulatorFolder() {
    for (int group = 0; group < kGroups; ++group) {
      for (int plane = 0; plane < kAircraftPerGroup; ++plane) {
        const std::string name = "plane" + std::to_string(group * kAircraftPerGroup + plane);
        const fs::path aircraft =
            folder_ / skyweave::kAircraftFolder / ("Group " + std::to_string(group)) / name;
        fs::create_directories(aircraft / "objects");
        fs::create_directories(aircraft / "textures");
        touch(aircraft / (name + ".acf"));
        for (int i = 0; i < kObjectFiles; ++i)
          touch(aircraft / "objects" / ("part" + std::to_string(i) + ".obj"));
        for (int i = 0; i < kTextureFiles; ++i)
          touch(aircraft / "textures" / ("skin" + std::to_string(i) + ".png"));
        for (int livery = 0; livery < kLiveries; ++livery) {
          const fs::path liveryFolder = aircraft / "liveries" / ("Livery " + std::to_string(livery));
          fs::create_directories(liveryFolder);
          for (int i = 0; i < kFilesPerLivery; ++i)
            touch(liveryFolder / ("paint" + std::to_string(i) + ".png"));
        }
      }
    }
  }
  const fs::path& path() const { return folder_.path(); }

 private:
  skyweave::testing::TemporaryFolder folder_;
};

// Made once, for every benchmark of the run.
const SimulatorFolder& sharedSimulatorFolder() {
  static const SimulatorFolder folder;
  return folder;
}

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// CPU time of the calling thread: a pass's own work, without the time others took the core.
double threadCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_IndexAircraftFolder(benchmark::State& state) {
  static const SimulatorFolder& simulatorFolder = sharedSimulatorFolder();
  const fs::path before = fs::current_path();
  fs::current_path(simulatorFolder.path());  // the plug-in walks from the simulator's folder
  std::vector<double> wallMs;
  std::vector<double> cpuMs;
  for (auto _ : state) {
    // A name no aircraft has: the walk runs to its end and nothing is loaded.
    skyweave::matchModelByFileName(1, "Aircraft/Elsewhere/nowhere.acf");
    for (bool walking = true; walking;) {
      const Clock::time_point start = Clock::now();
      const double cpuStart = threadCpuMilliseconds();
      walking = skyweave::walkAircraftFolder(0, 0, 0, nullptr) < 0;
      cpuMs.push_back(threadCpuMilliseconds() - cpuStart);
      wallMs.push_back(milliseconds(Clock::now() - start));
    }
    skyweave::forgetModelMatching();
  }
  fs::current_path(before);

  std::sort(wallMs.begin(), wallMs.end());
  std::sort(cpuMs.begin(), cpuMs.end());
  // Wall time holds whatever else ran on the machine meanwhile; the thread's CPU time does not.
  state.counters["longest_pass_ms"] = wallMs.back();
  state.counters["p99_pass_ms"] = wallMs[wallMs.size() * 99 / 100];
  state.counters["median_pass_ms"] = wallMs[wallMs.size() / 2];
  state.counters["longest_pass_cpu_ms"] = cpuMs.back();
  state.counters["passes_per_index"] =
      static_cast<double>(wallMs.size()) / static_cast<double>(state.iterations());
}

void BM_BareListing(benchmark::State& state) {
  static const SimulatorFolder& simulatorFolder = sharedSimulatorFolder();
  for (auto _ : state) {
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(simulatorFolder.path() / skyweave::kAircraftFolder))
      benchmark::DoNotOptimize(entry.is_regular_file());
  }
}

BENCHMARK(BM_IndexAircraftFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
