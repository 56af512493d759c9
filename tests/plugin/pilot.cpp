/*
 * Sets up a pilot's simulator in a temporary folder. The constructor lays out the plug-in folder,
 * writes the optional preferences file and view-only marker, builds the simulator over that folder
 * and then, unless told not to, loads the built module. The accessors read the last drawn frame
 * and the host's widgets and windows, and throw std::runtime_error when the thing sought is
 * absent. The destructor unloads a still-loaded plug-in before it checks for misuse.
 */
#include "pilot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace skyweave::testing {

Pilot::Pilot(PilotSetup setup) {
  std::filesystem::create_directories(folder_ / "Resources/plugins");
  // These files are written before the simulator is built and the module loaded, so they are
  // already in place when the plug-in starts.
  if (setup.preferences) {
    std::ofstream(preferencesFile()) << formatPreferences(*setup.preferences);
  }
  if (setup.viewOnlyMarker) {
    std::ofstream(folder_ / kViewOnlyMarker);
  }
  setup.simulator.folder = folder_.path();
  simulator_.emplace(setup.simulator);
  if (setup.load) {
    load();
  }
}

// Every test holds the plug-in to the stand-in's strict checks.
Pilot::~Pilot() {
  // Unloading first means any misuse during shutdown is also caught by the check below.
  if (simulator_->plugin() != nullptr) {
    simulator_->unloadPlugin();
  }
  if (!simulator_->misuse().empty()) {
    ADD_FAILURE() << "the plug-in misused the host: " << simulator_->misuse().entries().front();
  }
}

std::filesystem::path Pilot::preferencesFile() const { return folder_ / kPreferencesFile; }

void Pilot::load() { simulator_->loadPlugin(SKYWEAVE_MODULE_PATH); }

std::vector<std::string> Pilot::unload() { return simulator_->unloadPlugin(); }

void Pilot::chooseMenu(const std::string& item) { simulator_->chooseMenu({"Skyweave", item}); }

std::vector<std::string> Pilot::drawnTexts() const {
  std::vector<std::string> texts;
  for (const simhost::TextOp& text : simulator_->lastFrame().texts()) {
    texts.push_back(text.text);
  }
  return texts;
}

std::optional<simhost::TextOp> Pilot::drawnTextStartingWith(std::string_view prefix) const {
  for (const simhost::TextOp& text : simulator_->lastFrame().texts()) {
    if (text.text.starts_with(prefix)) {
      return text;
    }
  }
  return std::nullopt;
}

XPWidgetID Pilot::widget(std::string_view descriptor) {
  XPWidgetID found = simulator_->widgets().findByDescriptor(descriptor);
  if (found == nullptr) {
    throw std::runtime_error("no widget " + std::string(descriptor));
  }
  return found;
}

XPWidgetID Pilot::field(std::string_view caption) {
  XPWidgetID found = simulator_->widgets().fieldNextTo(caption);
  if (found == nullptr) {
    throw std::runtime_error("no text field beside " + std::string(caption));
  }
  return found;
}

XPLMWindowID Pilot::chatWindowId() {
  for (XPLMWindowID id : simulator_->windows().zOrder()) {
    const simhost::Window* window = simulator_->windows().find(id);
    // The chat window is the first in z-order that is 500 wide; planeWindow below looks for 270.
    if (window->right - window->left == 500) {
      return id;
    }
  }
  throw std::runtime_error("no chat window");
}

const simhost::Window& Pilot::chatWindow() { return *simulator_->windows().find(chatWindowId()); }

const simhost::Window& Pilot::planeWindow() {
  for (XPLMWindowID id : simulator_->windows().zOrder()) {
    const simhost::Window* window = simulator_->windows().find(id);
    if (window->right - window->left == 270) {
      return *window;
    }
  }
  throw std::runtime_error("no plane-list window");
}

bool Pilot::widgetVisible(std::string_view descriptor) {
  // A missing descriptor throws through widget() rather than counting as hidden.
  return XPIsWidgetVisible(widget(descriptor)) != 0;
}

}  // namespace skyweave::testing
