#include "simhost/plugin_module.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "simhost/module_loader.h"

namespace simhost {
namespace {

constexpr std::size_t kInfoBufferBytes = 256;

}  // namespace

std::filesystem::path PluginModule::installedPath(const std::filesystem::path& folder) {
  return folder / "Resources" / "plugins" / "Skyweave" / kModuleFolder / "Skyweave.xpl";
}

PluginModule::PluginModule(const std::filesystem::path& module, const std::filesystem::path& folder,
                           PluginHost host)
    : host_(std::move(host)) {
  namespace fs = std::filesystem;
  const fs::path target = fs::absolute(installedPath(folder));
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  // A new file in place of an earlier copy rather than the old one rewritten: another simulator
  // may still have it mapped (and MinGW's copy_file cannot overwrite).
  if (!error) fs::remove(target, error);
  if (!error) fs::copy_file(module, target, error);
  if (error)
    throw LoadError("cannot install " + module.string() + " as " + target.string() + ": " +
                    error.message());

  // The working folder stays the process's: the real simulator, started from a desktop
  // launcher say, need not run in its own folder either.
  std::string loaderError;
  handle_ = openModule(target, loaderError);
  if (!handle_) throw LoadError("cannot load " + target.string() + ": " + loaderError);
  auto resolve = [this, &loaderError](const char* name) {
    void* symbol = findEntryPoint(handle_, name, loaderError);
    if (!symbol) {
      const std::string message =
          std::string("the module has no entry point ") + name + ": " + loaderError;
      close();
      throw LoadError(message);
    }
    return symbol;
  };
  start_ = reinterpret_cast<StartFn>(resolve("XPluginStart"));
  stop_ = reinterpret_cast<VoidFn>(resolve("XPluginStop"));
  enable_ = reinterpret_cast<EnableFn>(resolve("XPluginEnable"));
  disable_ = reinterpret_cast<VoidFn>(resolve("XPluginDisable"));
  receiveMessage_ = reinterpret_cast<MessageFn>(resolve("XPluginReceiveMessage"));

  char name[kInfoBufferBytes] = {}, signature[kInfoBufferBytes] = {},
       description[kInfoBufferBytes] = {};
  const int started = start_(name, signature, description);
  // The plug-in should leave each NUL-terminated; do not read past the buffers if it did not.
  info_ = {std::string(name, strnlen(name, kInfoBufferBytes)),
           std::string(signature, strnlen(signature, kInfoBufferBytes)),
           std::string(description, strnlen(description, kInfoBufferBytes))};
  if (!started) {
    close();
    throw LoadError("the plug-in refused to start (XPluginStart returned 0)");
  }
  enable();
}

PluginModule::~PluginModule() {
  if (handle_) unload();
}

void PluginModule::enable() {
  if (enabled_ || !handle_) return;
  enabled_ = enable_() != 0;
}

void PluginModule::disable() {
  if (!enabled_) return;
  disable_();
  enabled_ = false;
  if (host_.afterDisable) host_.afterDisable();
}

void PluginModule::sendMessage(XPLMPluginID from, int message, void* param) {
  if (enabled_) receiveMessage_(from, message, param);
}

std::vector<std::string> PluginModule::unload() {
  if (!handle_) return {};
  disable();
  stop_();
  std::vector<std::string> leftovers =
      host_.leftovers ? host_.leftovers() : std::vector<std::string>{};
  close();
  return leftovers;
}

void PluginModule::close() {
  std::string loaderError;
  if (handle_ && !closeModule(handle_, loaderError))
    std::fprintf(stderr, "simhost: closing the module: %s\n", loaderError.c_str());
  handle_ = nullptr;
}

}  // namespace simhost
