// POSIX files: mode bits for owner-only and read-only, O_NONBLOCK so that opening a FIFO does
// not wait, rename for the atomic replacement.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "wire/file_system.h"

namespace skyweave {
namespace {

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Opens file for reading if it is a regular file; -1 otherwise. O_NONBLOCK keeps the open of a
// FIFO from waiting for a writer, and the check after it looks at what was opened.
int openRegularFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool readRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text) {
  const int fd = openRegularFile(file);
  if (fd < 0) return false;
  text.resize(maxBytes);
  std::size_t length = 0;
  while (length < maxBytes) {
    const ssize_t count = ::read(fd, text.data() + length, maxBytes - length);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    length += static_cast<std::size_t>(count);
  }
  ::close(fd);
  text.resize(length);
  return true;
}

bool opensForReading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::filesystem::path> replaceableFile(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  constexpr int kMostLinks = 40;
  std::error_code error;
  fs::path target = file;
  for (int links = 0; fs::is_symlink(fs::symlink_status(target, error)); ++links) {
    const fs::path next = fs::read_symlink(target, error);
    if (error || links == kMostLinks) return std::nullopt;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    return errno == ENOENT ? std::optional(target) : std::nullopt;
  }
  constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
  if (!S_ISREG(status.st_mode) || (status.st_mode & kOwnerReadWrite) != kOwnerReadWrite ||
      ::faccessat(AT_FDCWD, target.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    return std::nullopt;
  }
  return target;
}

bool replaceFile(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder; the file is in place either way.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

}  // namespace skyweave
