// Feeds one model record to the plug-in inside a stand-in simulator whose folder holds an
// aircraft file, a FIFO, a directory and a link, each named like an aircraft file. Whatever the
// record says, a model the simulator is asked to load, by its path or found by its file name,
// is a regular ".acf" file inside the folder; nothing is opened to find out, so the FIFO can
// never hold a run.
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "inbound/aircraft_models.h"
#include "inbound/model_matching.h"
#include "plugin_in_simulator.h"
#include "support/temporary_folder.h"
#include "wire/server_records.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition, const char* what, const std::string& model) {
  if (!condition) {
    std::fprintf(stderr, "loaded model %s: %s\n", model.c_str(), what);
    std::abort();
  }
}

const fs::path& folder() {
  static skyweave::testing::TemporaryFolder instance;
  return instance.path();
}

// The folder's files, made once, before the simulator starts in it.
simhost::SimulatorOptions inFolder() {
  fs::create_directories(folder() / "Aircraft/Good");
  std::ofstream(folder() / "Aircraft/Good/Good.acf") << "model";
  fs::create_directories(folder() / "Aircraft/Dir.acf");
  mkfifo((folder() / "Aircraft/Fifo.acf").c_str(), 0600);
  fs::create_symlink(folder() / "Aircraft/Fifo.acf", folder() / "Aircraft/Link.acf");
  std::ofstream(folder() / "Top.acf") << "model";
  simhost::SimulatorOptions options;
  options.folder = folder();
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const simhost::SimulatorOptions options = inFolder();
  simhost::Simulator& sim = skyweave::fuzz::pluginInSimulator(options, /*enabled=*/true);
  if (size == 0) return 0;
  // The first byte is the record's number; the rest is its payload.
  const int number = data[0] % (skyweave::kSlotCount + 2);
  skyweave::applyModelRecord(number,
                             std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  // A model found by file name loads when the walk over the Aircraft folder ends (the first
  // time; afterwards at once): every pass reads at least one of its few entries.
  while (skyweave::walkAircraftFolder(0, 0, 0, nullptr) < 0) {
  }
  for (int slot = 1; slot < skyweave::kSlotCount; ++slot) {
    const std::string model = sim.planes().model(slot);
    if (model.empty()) continue;
    const fs::path path(model);
    struct stat status {};
    check(path.is_absolute() && model.starts_with(folder().string() + "/"), "outside the folder",
          model);
    for (const fs::path& part : path) check(part != "..", "climbs out", model);
    check(stat(model.c_str(), &status) == 0 && S_ISREG(status.st_mode), "not a regular file",
          model);
    std::string ending = path.extension().string();
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(ending == ".acf", "no aircraft ending", model);
    sim.planes().setModel(slot, "");
  }
  check(sim.planes().model(0) == sim.planes().userAircraft().string(), "replaced the user's own",
        sim.planes().model(0));
  skyweave::fuzz::abortOnMisuse(sim);
  return 0;
}
