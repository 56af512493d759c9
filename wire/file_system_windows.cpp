// Windows files: the read-only attribute and the file's access rights in place of mode bits, an
// owner-only access list for a new file, MoveFileExW with replace for the atomic replacement,
// and the reserved device names (CON, NUL, COM1, ...) that name a device in any folder.
#include <windows.h>
// After windows.h, which sddl.h builds on.
#include <sddl.h>

#include <array>
#include <cwctype>
#include <string_view>

#include "wire/file_system.h"
#include "wire/windows_paths.h"

namespace skyweave {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openExisting(const wchar_t* path, DWORD access) {
  return CreateFileW(path, access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// A file on a disk, not a folder (the handle was opened without the flag folders need).
bool isDiskFile(const FileHandle& file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return file.valid() && GetFileType(file.get()) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(file.get(), &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Whether a part of a path is one of the names Windows keeps for devices in every folder, with
// or without an ending ("NUL", "com1.acf", "Aux .txt").
bool namesDevice(std::wstring_view part) {
  static constexpr std::array<std::wstring_view, 4> kPlainNames = {L"CON", L"PRN", L"AUX", L"NUL"};
  static constexpr std::array<std::wstring_view, 2> kNumberedNames = {L"COM", L"LPT"};
  std::wstring base(part.substr(0, part.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  for (std::wstring_view name : kPlainNames) {
    if (base == name) return true;
  }
  for (std::wstring_view name : kNumberedNames) {
    if (base.size() == 4 && std::wstring_view(base).substr(0, 3) == name && base[3] >= L'1' &&
        base[3] <= L'9') {
      return true;
    }
  }
  return false;
}

bool anyPartNamesDevice(std::wstring_view path) {
  std::size_t partStart = 0;
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == L'\\' || path[at] == L'/') {
      if (namesDevice(path.substr(partStart, at - partStart))) return true;
      partStart = at + 1;
    }
  }
  return false;
}

bool writeAll(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// The access list of a file that only the user the simulator runs as may use: one entry, full
// access for that user, protected from the folder's entries. Nothing when the user is unknown.
std::optional<std::wstring> ownerOnlyAccessList() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  wchar_t* sid = nullptr;
  const bool known =
      size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid);
  CloseHandle(token);
  if (!known) return std::nullopt;
  std::wstring accessList = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  return accessList;
}

// A new file that only its owner may use.
HANDLE createOwnerOnlyFile(const std::wstring& path) {
  const std::optional<std::wstring> accessList = ownerOnlyAccessList();
  PSECURITY_DESCRIPTOR ownerOnly = nullptr;
  if (!accessList || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                         accessList->c_str(), SDDL_REVISION_1, &ownerOnly, nullptr)) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, ownerOnly, FALSE};
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(ownerOnly);
  return file;
}

}  // namespace

bool readRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text) {
  const FileHandle handle(openExisting(file.c_str(), GENERIC_READ));
  if (!isDiskFile(handle)) return false;
  text.resize(maxBytes);
  std::size_t length = 0;
  while (length < maxBytes) {
    DWORD count = 0;
    if (!ReadFile(handle.get(), text.data() + length, static_cast<DWORD>(maxBytes - length), &count,
                  nullptr) ||
        count == 0) {
      break;
    }
    length += count;
  }
  text.resize(length);
  return true;
}

bool opensForReading(const std::filesystem::path& path) {
  return FileHandle(openExisting(path.c_str(), GENERIC_READ)).valid();
}

bool isRegularFile(const std::string& path) {
  const std::optional<std::wstring> wide = wideFromUtf8(path);
  if (!wide || anyPartNamesDevice(*wide)) return false;
  WIN32_FILE_ATTRIBUTE_DATA status{};
  if (!GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &status)) return false;
  if (status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
  if ((status.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  // A link: what it leads to, through a handle that reads nothing.
  return isDiskFile(FileHandle(openExisting(wide->c_str(), 0)));
}

std::optional<std::filesystem::path> replaceableFile(const std::filesystem::path& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? std::optional(file)
                                                                          : std::nullopt;
  }
  const FileHandle handle(openExisting(file.c_str(), GENERIC_READ | GENERIC_WRITE));
  if (!isDiskFile(handle)) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return std::nullopt;
  }
  const std::optional<std::wstring> target = finalPathOf(handle.get());
  if (!target) return std::nullopt;
  return std::filesystem::path(*target);
}

bool replaceFile(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const std::wstring stem = (folder / (L"." + file.filename().wstring() + L".")).wstring();
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  // A name of its own beside the file: a name taken by another save is tried again.
  for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = stem + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
    handle = createOwnerOnlyFile(temporary);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool written = writeAll(handle, text) && FlushFileBuffers(handle);
  written = CloseHandle(handle) && written;
  if (!written || !MoveFileExW(temporary.c_str(), file.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace skyweave
