// Loading the plug-in as the simulator does: the module is copied into the pilot folder as
// Resources/plugins/Skyweave/lin_x64/Skyweave.xpl (win_x64 on Windows; so each simulator gets a
// fresh copy of the module's state), and opened as module_loader says, its host functions
// resolving against the simulator library. The working folder stays the process's, not the pilot
// folder: the plug-in finds the simulator's folder with XPLMGetSystemPath. Start and enable on
// load; disable, stop, a report of whatever the plug-in left registered, and closing the module
// on unload.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/shell/host_api.h"

namespace simhost {

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the module needs from the simulator that hosts it.
struct PluginHost {
  std::function<void()> afterDisable;                   // take back what a disable releases
  std::function<std::vector<std::string>()> leftovers;  // everything still registered
};

struct PluginInfo {
  std::string name, signature, description;
};

class PluginModule {
 public:
  // Where the module is installed inside a pilot folder.
  static std::filesystem::path installedPath(const std::filesystem::path& folder);

  // Installs, opens, starts and enables the module. Throws LoadError with the loader's message
  // for a file that cannot be copied or opened, a missing entry point, or a refused start.
  PluginModule(const std::filesystem::path& module, const std::filesystem::path& folder,
               PluginHost host);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const PluginInfo& info() const { return info_; }
  bool enabled() const { return enabled_; }
  bool loaded() const { return handle_ != nullptr; }
  void enable();   // no effect when enabled; XPluginEnable returning 0 leaves it disabled
  void disable();  // no effect when disabled
  void sendMessage(XPLMPluginID from, int message, void* param);

  // Disables and stops the plug-in, collects what it left registered and closes the module.
  // Returns the leftovers (empty when it cleaned up).
  std::vector<std::string> unload();

 private:
  using StartFn = int (*)(char*, char*, char*);
  using VoidFn = void (*)();
  using EnableFn = int (*)();
  using MessageFn = void (*)(XPLMPluginID, int, void*);

  void close();

  PluginHost host_;
  void* handle_ = nullptr;
  StartFn start_ = nullptr;
  VoidFn stop_ = nullptr;
  EnableFn enable_ = nullptr;
  VoidFn disable_ = nullptr;
  MessageFn receiveMessage_ = nullptr;
  PluginInfo info_;
  bool enabled_ = false;
};

}  // namespace simhost
