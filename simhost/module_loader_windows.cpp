// Windows: LoadLibrary with the module's full path, as the simulator loads plug-ins. Its imports
// from XPLM_64.dll, XPWidgets_64.dll and opengl32.dll resolve against the stand-in's DLLs of
// those names beside the program. Wine prefers its own opengl32.dll unless told otherwise, and
// the module's frame would then go unrecorded: a module served by any other opengl32.dll is
// refused.
#include <windows.h>

#include "plugin/shell/host_api.h"
#include "simhost/module_loader.h"

namespace simhost {
namespace {

std::string systemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

}  // namespace

const char* const kModuleFolder = "win_x64";

void* openModule(const std::filesystem::path& file, std::string& error) {
  HMODULE module = LoadLibraryW(file.c_str());
  if (!module) {
    error = systemMessage(GetLastError());
    return nullptr;
  }
  HMODULE openGl = GetModuleHandleW(L"opengl32.dll");
  const FARPROC servedBegin = openGl ? GetProcAddress(openGl, "glBegin") : nullptr;
  if (openGl && reinterpret_cast<void*>(servedBegin) != reinterpret_cast<void*>(&glBegin)) {
    FreeLibrary(module);
    error =
        "its OpenGL calls would go to the system's opengl32.dll instead of the stand-in's "
        "(under Wine: WINEDLLOVERRIDES=opengl32=n)";
    return nullptr;
  }
  return module;
}

void* findEntryPoint(void* module, const char* name, std::string& error) {
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(module), name);
  if (!symbol) error = systemMessage(GetLastError());
  return reinterpret_cast<void*>(symbol);
}

bool closeModule(void* module, std::string& error) {
  if (FreeLibrary(static_cast<HMODULE>(module))) return true;
  error = systemMessage(GetLastError());
  return false;
}

}  // namespace simhost
