// Paths as Windows' wide-character functions take them, for the plug-in's Windows files only:
// the plug-in's own texts are UTF-8, as the simulator's are.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace skyweave {

// Nothing when text is not valid UTF-8.
std::optional<std::wstring> wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// The path of the file or folder an open handle reaches, links followed ("\\?\C:\..." form).
std::optional<std::wstring> finalPathOf(HANDLE file);

// Closes the handle it holds, if any, when it goes.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace skyweave
