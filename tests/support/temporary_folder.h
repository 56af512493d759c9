// A folder of a test's own under the system's temporary folder, removed with everything in it
// when the test is done with it.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace skyweave::testing {

class TemporaryFolder {
 public:
  // A new folder: create_directory makes a name only if no one else has it.
  TemporaryFolder() {
    constexpr int kAttempts = 100;
    std::random_device seed;
    std::mt19937_64 names(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < kAttempts && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = base / ("skyweave-test-" + std::to_string(names()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary folder");
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Writes text to the file name in the folder with the given permission bits (on Windows,
  // whether the owner may write decides the read-only attribute); returns its path.
  std::filesystem::path write(std::string_view name, std::string_view text,
                              unsigned mode = 0600) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    std::filesystem::permissions(file, static_cast<std::filesystem::perms>(mode));
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace skyweave::testing
