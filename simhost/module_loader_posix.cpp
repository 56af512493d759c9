// Linux: every symbol resolved at load time (RTLD_NOW), so that a host function the stand-in
// lacks fails the load instead of the first call; RTLD_LOCAL keeps each simulator's copy apart.
#include <dlfcn.h>

#include "simhost/module_loader.h"

namespace simhost {
namespace {

std::string loaderError() {
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

}  // namespace

const char* const kModuleFolder = "lin_x64";

void* openModule(const std::filesystem::path& file, std::string& error) {
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) error = loaderError();
  return module;
}

void* findEntryPoint(void* module, const char* name, std::string& error) {
  void* symbol = dlsym(module, name);
  if (!symbol) error = loaderError();
  return symbol;
}

bool closeModule(void* module, std::string& error) {
  if (dlclose(module) == 0) return true;
  error = loaderError();
  return false;
}

}  // namespace simhost
