// Windows folders: FindFirstFileExW and FindNextFileW, which give each entry's attributes with
// its name; a symbolic link or a junction is a reparse point of its own kind.
#include <optional>
#include <string_view>

#include "inbound/folder_reader.h"
#include "wire/file_system.h"
#include "wire/windows_paths.h"

namespace skyweave {

struct FolderReader::OpenFolder {
  HANDLE search;
  WIN32_FIND_DATAW entry;  // the next entry to give
  bool haveEntry;
  ~OpenFolder() { FindClose(search); }
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

EntryKind kindOf(const WIN32_FIND_DATAW& entry) {
  const DWORD attributes = entry.dwFileAttributes;
  // For a reparse point the search gives its tag in dwReserved0.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
       entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
    return EntryKind::Link;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
  return EntryKind::RegularFile;
}

}  // namespace

FolderReader::FolderReader(const std::string& path, bool followLink) {
  const std::optional<std::wstring> folder = wideFromUtf8(path);
  if (!folder) return;
  // Only a folder is searched: anything else fails before it is opened.
  const DWORD attributes = GetFileAttributesW(folder->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (!followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    return;
  }
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileExW((*folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  folder_.reset(new OpenFolder{search, entry, true});
}

FolderReader::~FolderReader() = default;

std::optional<FolderEntry> FolderReader::next() {
  if (!folder_) return std::nullopt;
  while (folder_->haveEntry) {
    const WIN32_FIND_DATAW entry = folder_->entry;
    folder_->haveEntry = FindNextFileW(folder_->search, &folder_->entry) != 0;
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    return FolderEntry{utf8FromWide(name), kindOf(entry)};
  }
  return std::nullopt;
}

std::string resolvedPath(const std::string& path) {
  const std::optional<std::wstring> wide = wideFromUtf8(path);
  if (!wide) return {};
  // A handle that reads nothing, on a file or a folder alike.
  const FileHandle file(CreateFileW(wide->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return {};
  const std::optional<std::wstring> resolved = finalPathOf(file.get());
  return resolved ? utf8FromWide(*resolved) : std::string();
}

bool linkLeadsToRegularFileInside(const std::string& path, const std::string& resolvedFolder) {
  const std::string target = resolvedPath(path);
  return !resolvedFolder.empty() && target.starts_with(resolvedFolder + "\\") &&
         isRegularFile(target);
}

}  // namespace skyweave
