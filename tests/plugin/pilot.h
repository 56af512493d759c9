// A pilot's simulator with the built plug-in module loaded from its own temporary folder, so
// that each test starts from a fresh copy of the module's state; the test fails if the plug-in
// misused the host interface.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/simulator.h"
#include "support/temporary_folder.h"
#include "wire/preferences_file.h"

namespace skyweave::testing {

struct PilotSetup {
  std::optional<Preferences> preferences;  // written to the preferences file when set
  bool viewOnlyMarker = false;
  simhost::SimulatorOptions simulator;  // its folder is the pilot's temporary folder
  bool load = true;
};

class Pilot {
 public:
  explicit Pilot(PilotSetup setup = {});
  ~Pilot();
  Pilot(const Pilot&) = delete;
  Pilot& operator=(const Pilot&) = delete;

  simhost::Simulator& sim() { return *simulator_; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  std::filesystem::path preferencesFile() const;

  void load();
  // Disables, stops and unloads the plug-in; returns what it left registered.
  std::vector<std::string> unload();

  // Chooses an item of the plug-in's submenu.
  void chooseMenu(const std::string& item);
  // The texts drawn in the last frame, in order.
  std::vector<std::string> drawnTexts() const;
  // The first text of the last frame that starts with prefix, if any.
  std::optional<simhost::TextOp> drawnTextStartingWith(std::string_view prefix) const;

  // The settings dialog's widget with this descriptor, and the text field beside a caption.
  XPWidgetID widget(std::string_view descriptor);
  XPWidgetID field(std::string_view caption);
  bool widgetVisible(std::string_view descriptor);

  // The plug-in's windows, told apart by their width.
  const simhost::Window& planeWindow();
  const simhost::Window& chatWindow();
  XPLMWindowID chatWindowId();

 private:
  TemporaryFolder folder_;  // outlives the simulator working in it
  std::optional<simhost::Simulator> simulator_;
};

}  // namespace skyweave::testing
