// Opening a plug-in module as the simulator of this system does: dlopen on Linux, LoadLibrary on
// Windows. The one place where the stand-in's two builds load modules differently.
#pragma once

#include <filesystem>
#include <string>

namespace simhost {

// The folder of a plug-in's package that holds this system's module: lin_x64 or win_x64.
extern const char* const kModuleFolder;

// Each returns null (false for closeModule) on failure and then sets `error` to the loader's
// message.
void* openModule(const std::filesystem::path& file, std::string& error);
void* findEntryPoint(void* module, const char* name, std::string& error);
bool closeModule(void* module, std::string& error);

}  // namespace simhost
