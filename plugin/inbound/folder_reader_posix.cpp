// POSIX folders: readdir with the entry's kind where the file system gives it, lstat where not.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "inbound/folder_reader.h"
#include "wire/file_system.h"

namespace skyweave {

struct FolderReader::OpenFolder {
  DIR* stream;
  std::string path;
  ~OpenFolder() { closedir(stream); }
};

namespace {

EntryKind kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::RegularFile;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

// The entry's kind from the folder listing where the file system gives it, from its own status
// (links not followed) where it does not.
EntryKind kindOf(const std::string& folder, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryKind::Folder;
    case DT_REG:
      return EntryKind::RegularFile;
    case DT_LNK:
      return EntryKind::Link;
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::Other;
  }
  struct stat status {};
  if (lstat((folder + "/" + entry.d_name).c_str(), &status) != 0) return EntryKind::Other;
  return kindOf(status.st_mode);
}

}  // namespace

FolderReader::FolderReader(const std::string& path, bool followLink) {
  // O_DIRECTORY fails on anything but a folder before it is opened, so a FIFO never waits for a
  // writer; O_NONBLOCK would keep it from waiting all the same.
  const int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  const int fd = open(path.c_str(), flags);
  if (fd < 0) return;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return;
  }
  folder_.reset(new OpenFolder{stream, path});
}

FolderReader::~FolderReader() = default;

std::optional<FolderEntry> FolderReader::next() {
  if (!folder_) return std::nullopt;
  while (const dirent* entry = readdir(folder_->stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    return FolderEntry{std::string(name), kindOf(folder_->path, *entry)};
  }
  return std::nullopt;
}

std::string resolvedPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

bool linkLeadsToRegularFileInside(const std::string& path, const std::string& resolvedFolder) {
  const std::string target = resolvedPath(path);
  return !resolvedFolder.empty() && target.starts_with(resolvedFolder + "/") &&
         isRegularFile(target);
}

}  // namespace skyweave
