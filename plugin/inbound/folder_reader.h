// One folder's entries, read without opening anything but folders: the part of the walk over
// the simulator's Aircraft folder that speaks to the operating system (folder_reader_posix.cpp,
// folder_reader_windows.cpp). Paths are UTF-8, and "/" separates folders on either system.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace skyweave {

enum class EntryKind { Folder, RegularFile, Link, Other };

struct FolderEntry {
  std::string name;
  EntryKind kind;
};

class FolderReader {
 public:
  // Opens the folder at path. A link as its last part is followed only when followLink is set;
  // anything that is not a folder (a FIFO, a device) fails without being opened.
  FolderReader(const std::string& path, bool followLink);
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  bool isOpen() const { return folder_ != nullptr; }
  // The next entry but "." and ".."; nothing at the end, on a read error, or when not open.
  std::optional<FolderEntry> next();

 private:
  struct OpenFolder;
  std::unique_ptr<OpenFolder> folder_;
};

// path with every link resolved, absolute, in the system's own form; empty when it cannot be
// resolved.
std::string resolvedPath(const std::string& path);

// True when the link at path leads, through any further links, to a regular file inside the
// folder whose resolved path is resolvedFolder. Looks only at the links and the file's status.
bool linkLeadsToRegularFileInside(const std::string& path, const std::string& resolvedFolder);

}  // namespace skyweave
