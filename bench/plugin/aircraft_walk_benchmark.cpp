// The walk that indexes the simulator's Aircraft folder runs in steps from a flight loop, inside
// the simulator's frame: each step must end near its millisecond however large the folder, and
// the whole index should be ready moments after the first missing model asks for it. The folder
// is generated: 400 aircraft of 125 files each (one .acf, objects, textures, five liveries),
// 50,000 files in 3,621 folders. Each iteration is one full index, pass by pass through the
// plug-in's own flight loop; the counters give the longest, the 99th percentile and the median
// pass. Two floors: passes that only wait out the same millisecond (what the machine adds to
// any pass), and the bare listing of the same tree in one go (what reading it costs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "inbound/model_matching.h"
#include "simhost/simulator.h"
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
          const fs::path liveryFolder =
              aircraft / "liveries" / ("Livery " + std::to_string(livery));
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

// How long each pass took, and the figures read from them.
class PassTimes {
 public:
  // Runs one pass; returns what it returns.
  template <typename Pass>
  bool time(Pass pass) {
    const Clock::time_point start = Clock::now();
    const bool result = pass();
    milliseconds_.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return result;
  }

  void report(benchmark::State& state) {
    std::sort(milliseconds_.begin(), milliseconds_.end());
    state.counters["longest_pass_ms"] = milliseconds_.back();
    state.counters["p99_pass_ms"] = milliseconds_[milliseconds_.size() * 99 / 100];
    state.counters["median_pass_ms"] = milliseconds_[milliseconds_.size() / 2];
    state.counters["passes_per_iteration"] =
        static_cast<double>(milliseconds_.size()) / static_cast<double>(state.iterations());
  }

 private:
  std::vector<double> milliseconds_;
};

void BM_IndexAircraftFolder(benchmark::State& state) {
  // The simulator whose folder the plug-in walks.
  simhost::Simulator simulator{{.folder = sharedSimulatorFolder().path()}};
  PassTimes passes;
  for (auto _ : state) {
    // A name no aircraft has: the walk runs to its end and nothing is loaded.
    skyweave::matchModelByFileName(1, "Aircraft/Elsewhere/nowhere.acf");
    while (passes.time([] { return skyweave::walkAircraftFolder(0, 0, 0, nullptr) < 0; })) {
    }
    skyweave::forgetModelMatching();
  }
  passes.report(state);
}

// The floor of a pass: one that only waits out the same millisecond. Whatever it takes beyond
// that, the machine took (other processes, interrupts, the hypervisor), not the walk.
void BM_BudgetOnlyPasses(benchmark::State& state) {
  constexpr int kPassesPerIteration = 30;
  PassTimes passes;
  for (auto _ : state) {
    for (int pass = 0; pass < kPassesPerIteration; ++pass) {
      passes.time([] {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(1);
        while (Clock::now() < deadline) {
        }
        return true;
      });
    }
  }
  passes.report(state);
}

// The floor of a full index: the same tree listed in one go.
void BM_BareListing(benchmark::State& state) {
  for (auto _ : state) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(
             sharedSimulatorFolder().path() / skyweave::kAircraftFolder))
      benchmark::DoNotOptimize(entry.is_regular_file());
  }
}

BENCHMARK(BM_IndexAircraftFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BudgetOnlyPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
