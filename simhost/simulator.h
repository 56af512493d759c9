// The stand-in simulator: one Simulator per process at a time (the host functions are free C
// functions that reach "the current simulator"), owning every part of the host - data
// references, flight loops, draw callbacks, windows and input, menus, aircraft, widgets, the
// local frame, the flight model of the user's aircraft, the drawing record - and the loaded
// plug-in. Each frame advances the simulated clock, runs the due flight loops of the phase
// before the flight model, steps the flight model (shifting the scenery when the aircraft has
// gone far from the local origin, and placing each multiplayer aircraft in the world from its
// local position), runs the flight loops of the phase after it, then calls the 3-D draw phases
// of the renderer and draws the visible windows.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simhost/data_refs.h"
#include "simhost/draw_callbacks.h"
#include "simhost/drawing_record.h"
#include "simhost/flight_loops.h"
#include "simhost/flight_model.h"
#include "simhost/local_frame.h"
#include "simhost/menus.h"
#include "simhost/misuse_log.h"
#include "simhost/planes.h"
#include "simhost/plugin_module.h"
#include "simhost/sim_clock.h"
#include "simhost/widgets.h"
#include "simhost/windows.h"

namespace simhost {

// Legacy calls the draw phases 0 (first scene), 25 (airplanes) and 31 (modern 3-D); modern,
// like today's simulator, only 31.
enum class Renderer { Legacy, Modern };
// Frames paced to the wall clock (needed with real sockets) or run as fast as possible.
enum class Pacing { WallClock, AsFastAsPossible };

struct SimulatorOptions {
  std::filesystem::path folder = ".";  // the pilot folder: working folder of the plug-in
  int screenWidth = 1024;
  int screenHeight = 768;
  double framesPerSecond = 60.0;
  Renderer renderer = Renderer::Modern;
  Pacing pacing = Pacing::AsFastAsPossible;
  FlightPlan flight{};
  // The user's aircraft file, relative to the folder; created (empty) when missing, so that
  // another pilot's simulator finds the same model under its own folder.
  std::filesystem::path userAircraft = "Aircraft/Trainer/Trainer.acf";
  // Another traffic plug-in holds the multiplayer aircraft from the start.
  bool otherPluginHoldsPlanes = false;
};

// The other traffic plug-in's id, as the plug-in sees it in the messages it receives.
inline constexpr XPLMPluginID kOtherTrafficPluginId = 2;

// One point of the user's true track.
struct TrackPoint {
  double simSeconds;
  double wallSeconds;  // the wall clock, which every pilot on the machine shares
  double latitude, longitude, elevation;
};

struct ScreenshotOptions {
  bool trafficView = true;            // a small top-down view of the multiplayer aircraft
  double trafficRangeMeters = 10000;  // from the view's centre to its edge
};

class Simulator {
 public:
  // Throws std::logic_error while another Simulator is alive.
  explicit Simulator(SimulatorOptions options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The simulator the host functions serve, or null.
  static Simulator* current();

  // ---- Running ----
  void runFrames(int frames);
  void runFor(double simSeconds);
  // Runs frames until done() holds (checked before each frame) or maxSimSeconds have passed;
  // returns whether done() held.
  bool runUntil(const std::function<bool()>& done, double maxSimSeconds);
  double time() const { return clock_.seconds(); }
  std::int64_t frameCount() const { return clock_.frame; }
  const SimulatorOptions& options() const { return options_; }

  // ---- The plug-in ----
  // Installs and loads the module (see PluginModule); throws LoadError.
  PluginModule& loadPlugin(const std::filesystem::path& module);
  // Unloads it and returns what it left registered; everything it registered is then
  // dropped, since its code is gone.
  std::vector<std::string> unloadPlugin();
  PluginModule* plugin() { return plugin_.get(); }

  // ---- Input ----
  // One key press: down, `repeats` auto-repeats, up; modifiers are xplm_ShiftFlag and kin.
  void pressKey(char key, XPLMKeyFlags modifiers = 0, char virtualKey = 0, int repeats = 0);
  void typeText(const std::string& text);
  bool mouseDown(int x, int y);
  void mouseDrag(int x, int y);
  void mouseUp(int x, int y);
  bool click(int x, int y);  // down and up at one place
  // A scenery shift now: the local origin goes under the user's aircraft, every local position
  // follows it, and the plug-in is told (XPLM_MSG_SCENERY_LOADED).
  void shiftScenery();
  // Another traffic plug-in asks for the multiplayer aircraft (the plug-in, if it holds them,
  // is asked to release them), or lets them go (the plug-in's waiting callbacks are called).
  void otherPluginAsksForPlanes();
  void otherPluginReleasesPlanes();
  // Chooses a menu item by its label path, e.g. {"Skyweave", "Control & Settings"}.
  void chooseMenu(const std::vector<std::string>& path);
  // Clicks the middle of a widget (the left box of a radio button or check box).
  void clickWidget(XPWidgetID widget);
  // Clicks a text field and types; with replace, its text is first erased with backspaces.
  void typeIntoField(XPWidgetID field, const std::string& text, bool replace = false);

  // ---- Views ----
  // Writes the last drawn frame as a PNG; throws std::runtime_error when it cannot.
  void screenshot(const std::filesystem::path& file, const ScreenshotOptions& options = {}) const;
  const DrawnFrame& lastFrame() const { return drawing_.lastFrame(); }
  const std::vector<TrackPoint>& track() const { return track_; }
  const AircraftState& userAircraft() const { return flightModel_->state(); }
  // Everything registered now: flight loops, draw callbacks, key sniffers, windows, menus and
  // items added to the Plugins menu, widgets, keyboard focus, acquired aircraft.
  std::vector<std::string> registrations() const;

  // ---- The parts ----
  DataRefs& data() { return data_; }
  FlightLoops& flightLoops() { return *flightLoops_; }
  DrawCallbacks& drawCallbacks() { return *drawCallbacks_; }
  WindowManager& windows() { return *windows_; }
  MenuSystem& menus() { return *menus_; }
  Planes& planes() { return planes_; }
  Widgets& widgets() { return *widgets_; }
  const LocalFrame& localFrame() const { return frame_; }
  int sceneryShifts() const { return sceneryShifts_; }
  FlightModel& flightModel() { return *flightModel_; }
  DrawingRecord& drawing() { return drawing_; }
  MisuseLog& misuse() { return misuse_; }
  const MisuseLog& misuse() const { return misuse_; }

 private:
  void frame();
  void drawFrame();
  // Where the multiplayer aircraft are in the world: the simulator derives their latitude,
  // longitude and elevation from their local position.
  void placeMultiplayerAircraft();
  void resetRegistries();

  SimulatorOptions options_;
  SimClock clock_;
  MisuseLog misuse_;
  DataRefs data_;
  DrawingRecord drawing_;
  Planes planes_;
  LocalFrame frame_;
  std::optional<FlightLoops> flightLoops_;
  std::optional<DrawCallbacks> drawCallbacks_;
  std::optional<WindowManager> windows_;
  std::optional<MenuSystem> menus_;
  std::optional<Widgets> widgets_;
  std::optional<FlightModel> flightModel_;
  std::vector<TrackPoint> track_;
  int sceneryShifts_ = 0;
  std::array<std::uint64_t, Planes::kTotal> placedVersions_{};
  std::vector<std::string> disableNotes_;
  std::unique_ptr<PluginModule> plugin_;
  std::optional<std::chrono::steady_clock::time_point> pacingStart_;
  std::int64_t pacingStartFrame_ = 0;
};

}  // namespace simhost
