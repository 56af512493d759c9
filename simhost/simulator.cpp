/*
 * Implements the Simulator. The constructor claims the process-wide slot, prepares the pilot
 * folder and aircraft file, builds the registries and seats the flight model in the local frame,
 * and only then publishes itself as current. Each frame advances the clock, dispatches the
 * before-flight-model loops, steps the flight model, shifts scenery when needed, converts changed
 * multiplayer local positions to world coordinates, records a track point, dispatches the after
 * loops and draws, optionally sleeping to keep wall-clock pace. Unloading a plug-in rebuilds every
 * registry, and input reaches the plug-in through the window manager.
 */
#include "simhost/simulator.h"

#include <cmath>
#include <fstream>
#include <span>
#include <stdexcept>
#include <thread>

#include "simhost/keys.h"
#include "simhost/png_renderer.h"
#include "simhost/wall_clock.h"

namespace simhost {
namespace {

// Set only as the constructor's last step and cleared in the destructor, so a constructor that
// throws leaves it null and a new Simulator may be tried.
Simulator* currentSimulator = nullptr;

// The 3-D phases drawFrame runs, in this order, for each renderer.
constexpr XPLMDrawingPhase kLegacyPhases[] = {xplm_Phase_FirstScene, xplm_Phase_Airplanes,
                                              xplm_Phase_Modern3D};
constexpr XPLMDrawingPhase kModernPhases[] = {xplm_Phase_Modern3D};
// Multiplayer aircraft are numbered 1 through 19, so index 0 of placedVersions_ is never used.
constexpr int kMultiplayerPlanes = 19;
// A pilot in the left seat: the head sits left of the aircraft's centre line.
constexpr double kPilotHeadX = -0.3;
constexpr int kCockpitViewType = 1026;

// For example, planeRef(3, "x") gives "sim/multiplayer/position/plane3_x".
std::string planeRef(int plane, const char* suffix) {
  return "sim/multiplayer/position/plane" + std::to_string(plane) + "_" + suffix;
}

LocalPoint planeLocal(const DataRefs& data, int plane) {
  return {data.get(planeRef(plane, "x")), data.get(planeRef(plane, "y")),
          data.get(planeRef(plane, "z"))};
}

// A multiplayer aircraft that nobody has placed sits at the origin, where none flies.
bool placed(const LocalPoint& local) { return local.x != 0 || local.y != 0 || local.z != 0; }

// Runs as the first member initializer, so a second Simulator fails before any part is built; it
// only checks, and the claim itself is made at the end of the constructor.
SimulatorOptions claimProcess(SimulatorOptions options) {
  if (currentSimulator) throw std::logic_error("a Simulator is already alive in this process");
  return options;
}

// Called from the planes_ initializer, which is legal because options_ is declared first and is
// already initialized; the returned folder is absolute, so planes_ gets an absolute aircraft path.
std::filesystem::path prepareFolder(const SimulatorOptions& options) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute(options.folder);
  fs::create_directories(folder);
  const fs::path aircraft = folder / options.userAircraft;
  if (!fs::exists(aircraft)) {
    fs::create_directories(aircraft.parent_path());
    std::ofstream(aircraft).flush();
  }
  return folder;
}

}  // namespace

Simulator::Simulator(SimulatorOptions options)
    : options_(claimProcess(std::move(options))),
      data_(clock_, misuse_),
      drawing_(misuse_),
      planes_(misuse_, prepareFolder(options_) / options_.userAircraft) {
  // Written as a negation so that NaN is rejected along with zero and negatives.
  if (!(options_.framesPerSecond > 0))
    throw std::invalid_argument("the frame rate must be positive");
  // prepareFolder did not store its absolute path, so the option is made absolute here for
  // loadPlugin and options().
  options_.folder = std::filesystem::absolute(options_.folder);
  clock_.framesPerSecond = options_.framesPerSecond;
  // The registries are built here, not in the initializer list, because they take references to
  // clock_, drawing_ and misuse_, and unloadPlugin rebuilds them the same way.
  resetRegistries();
  // Writes to the multiplayer data references are accepted only while the plug-in has acquired the
  // aircraft.
  data_.guardMultiplayerWrites([this] { return planes_.acquired(); });
  if (options_.otherPluginHoldsPlanes) planes_.otherPluginHolds();
  flightModel_.emplace(options_.flight, data_);
  data_.set("sim/graphics/view/view_type", kCockpitViewType);
  data_.set("sim/graphics/view/pilots_head_x", kPilotHeadX);
  // A zero-second step produces the initial state without advancing; the origin is then put under
  // the aircraft before its local position is written.
  flightModel_->step(0.0, frame_);
  frame_.placeFor(flightModel_->state().position);
  flightModel_->writeLocalPosition(frame_);
  currentSimulator = this;
}

Simulator::~Simulator() {
  if (plugin_) {
    for (const auto& line : unloadPlugin())
      std::fprintf(stderr, "simhost: left registered: %s\n", line.c_str());
  }
  releaseRendererCaches();
  currentSimulator = nullptr;
}

Simulator* Simulator::current() { return currentSimulator; }

// Widgets hold a reference to the window manager, so they are destroyed first and created last.
void Simulator::resetRegistries() {
  widgets_.reset();
  menus_.reset();
  windows_.reset();
  drawCallbacks_.reset();
  flightLoops_.reset();
  flightLoops_.emplace(clock_, misuse_);
  drawCallbacks_.emplace(drawing_, misuse_);
  windows_.emplace(misuse_);
  menus_.emplace(misuse_);
  widgets_.emplace(*windows_, drawing_, misuse_);
}

// ---- Running -----------------------------------------------------------------------------------

void Simulator::frame() {
  // The clock moves before any callback so that flight loops and drawing see the new frame number
  // and time.
  ++clock_.frame;
  flightLoops_->dispatch(xplm_FlightLoop_Phase_BeforeFlightModel);
  flightModel_->step(clock_.frameSeconds(), frame_);
  // The shift comes before placing multiplayer aircraft, whose versions it zeroes, so every placed
  // aircraft is converted against the new origin in this same frame.
  if (frame_.needsShift(flightModel_->state().position)) shiftScenery();
  placeMultiplayerAircraft();
  const Geodetic& position = flightModel_->state().position;
  track_.push_back(
      {time(), wallSeconds(), position.latitude, position.longitude, position.elevation});
  flightLoops_->dispatch(xplm_FlightLoop_Phase_AfterFlightModel);
  drawFrame();

  if (options_.pacing == Pacing::WallClock) {
    const auto now = std::chrono::steady_clock::now();
    if (!pacingStart_) {
      pacingStart_ = now;
      pacingStartFrame_ = clock_.frame;
    }
    // Due time is measured from the first paced frame, so lateness does not accumulate: at 60 fps,
    // 30 frames after the anchor are due 0.5 s after it, and a frame already late does not sleep.
    const auto due =
        *pacingStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>((clock_.frame - pacingStartFrame_) /
                                                          options_.framesPerSecond));
    std::this_thread::sleep_until(due);
  }
}

// The user's aircraft keeps its place in the world; the multiplayer aircraft keep their local
// positions, and so move in the world until their plug-in places them again: message 104 only
// tells it that scenery was loaded, and no simulator is bound to move them.
void Simulator::shiftScenery() {
  frame_.shiftTo(flightModel_->state().position);
  flightModel_->writeLocalPosition(frame_);
  // A plane never written sums to version 0 and stays skipped; any other plane is converted again
  // on the next placement.
  placedVersions_.fill(0);  // their world positions change with the origin
  ++sceneryShifts_;
  if (plugin_) plugin_->sendMessage(XPLM_PLUGIN_XPLANE, XPLM_MSG_SCENERY_LOADED, nullptr);
}

// Only where the local position changed, so that an aircraft left alone keeps its values.
void Simulator::placeMultiplayerAircraft() {
  // The three axis versions are summed into one number, and an aircraft is converted only when
  // that sum differs from the one last converted.
  for (int plane = 1; plane <= kMultiplayerPlanes; ++plane) {
    std::uint64_t version = 0;
    for (const char* axis : {"x", "y", "z"}) version += data_.at(planeRef(plane, axis)).version;
    if (version == placedVersions_[plane]) continue;
    placedVersions_[plane] = version;
    const LocalPoint local = planeLocal(data_, plane);
    // An aircraft at the origin gets its version recorded but its latitude, longitude and
    // elevation are left untouched.
    if (!placed(local)) continue;
    const Geodetic world = frame_.toWorld(local);
    data_.set(planeRef(plane, "lat"), world.latitude);
    data_.set(planeRef(plane, "lon"), world.longitude);
    data_.set(planeRef(plane, "el"), world.elevation);
  }
}

void Simulator::drawFrame() {
  drawing_.beginFrame(clock_.frame, time());
  const bool legacy = options_.renderer == Renderer::Legacy;
  for (XPLMDrawingPhase phase : legacy ? std::span<const XPLMDrawingPhase>(kLegacyPhases)
                                       : std::span<const XPLMDrawingPhase>(kModernPhases)) {
    drawing_.enterPhase(phase);
    // In each phase the callbacks registered with true run before those registered with false; in
    // the window phase the windows are drawn between the two.
    drawCallbacks_->run(phase, true);
    drawCallbacks_->run(phase, false);
  }
  drawing_.enterPhase(xplm_Phase_Window);
  drawCallbacks_->run(xplm_Phase_Window, true);
  windows_->drawAll();
  drawCallbacks_->run(xplm_Phase_Window, false);
  drawing_.endFrame();
}

void Simulator::runFrames(int frames) {
  for (int i = 0; i < frames; ++i) frame();
}

void Simulator::runFor(double simSeconds) {
  // Rounded to whole frames: 1 s at 60 fps is 60 frames, 0.01 s is llround(0.6) = 1 frame, and a
  // negative time runs none.
  const std::int64_t frames = std::llround(simSeconds * options_.framesPerSecond);
  for (std::int64_t i = 0; i < frames; ++i) frame();
}

bool Simulator::runUntil(const std::function<bool()>& done, double maxSimSeconds) {
  // The limit counts from the current frame; if done() already holds, no frame runs and the result
  // is true, and with a limit of zero and done() false the result is false at once.
  const std::int64_t lastFrame =
      clock_.frame + std::llround(maxSimSeconds * options_.framesPerSecond);
  while (!done()) {
    if (clock_.frame >= lastFrame) return false;
    frame();
  }
  return true;
}

// ---- The plug-in -------------------------------------------------------------------------------

PluginModule& Simulator::loadPlugin(const std::filesystem::path& module) {
  if (plugin_) throw LoadError("a plug-in is already loaded in this simulator");
  // Notes from an earlier plug-in must not be reported for this one.
  disableNotes_.clear();
  PluginHost host{[this] {
                    // Takes back aircraft the plug-in still holds and records a note that
                    // registrations() reports as a leftover.
                    if (planes_.takeBackFromPlugin())
                      disableNotes_.push_back(
                          "multiplayer aircraft still acquired after XPluginDisable "
                          "(the simulator took them back)");
                  },
                  [this] { return registrations(); }};
  plugin_ = std::make_unique<PluginModule>(module, options_.folder, std::move(host));
  return *plugin_;
}

std::vector<std::string> Simulator::unloadPlugin() {
  if (!plugin_) return {};
  // Leftovers are gathered before the registries are rebuilt, while they still list the plug-in's
  // entries.
  std::vector<std::string> leftovers = plugin_->unload();
  plugin_.reset();
  // Aircraft still held are taken back silently here, with no note.
  planes_.takeBackFromPlugin();
  resetRegistries();  // nothing may call into the closed module
  return leftovers;
}

std::vector<std::string> Simulator::registrations() const {
  std::vector<std::string> all;
  auto append = [&all](std::vector<std::string> more) {
    all.insert(all.end(), more.begin(), more.end());
  };
  append(flightLoops_->describe());
  append(drawCallbacks_->describe());
  append(windows_->describe());
  append(menus_->describe());
  append(widgets_->describe());
  if (planes_.acquired()) all.push_back("multiplayer aircraft acquired");
  append(disableNotes_);
  return all;
}

// ---- Input -------------------------------------------------------------------------------------

void Simulator::pressKey(char key, XPLMKeyFlags modifiers, char virtualKey, int repeats) {
  // A press with two repeats routes four events: one with the down flag, two with neither flag,
  // and one with the up flag.
  windows_->routeKey({key, modifiers | xplm_DownFlag, virtualKey});
  for (int i = 0; i < repeats; ++i) windows_->routeKey({key, modifiers, virtualKey});
  windows_->routeKey({key, modifiers | xplm_UpFlag, virtualKey});
}

void Simulator::typeText(const std::string& text) {
  for (char c : text) {
    const KeyStroke stroke = keyForCharacter(c);
    pressKey(stroke.key, stroke.modifiers, stroke.virtualKey);
  }
}

bool Simulator::mouseDown(int x, int y) { return windows_->routeMouse(x, y, xplm_MouseDown); }
void Simulator::mouseDrag(int x, int y) { windows_->routeMouse(x, y, xplm_MouseDrag); }
void Simulator::mouseUp(int x, int y) { windows_->routeMouse(x, y, xplm_MouseUp); }

bool Simulator::click(int x, int y) {
  // The up event is sent even when no window took the down, and the result reports only the down.
  const bool taken = mouseDown(x, y);
  mouseUp(x, y);
  return taken;
}

void Simulator::otherPluginAsksForPlanes() {
  // The release request goes out only when planes_ reports that the plug-in must be asked and a
  // plug-in is loaded.
  if (planes_.otherPluginAsks() && plugin_)
    plugin_->sendMessage(kOtherTrafficPluginId, XPLM_MSG_RELEASE_PLANES, nullptr);
}

void Simulator::otherPluginReleasesPlanes() { planes_.otherPluginReleases(); }

void Simulator::chooseMenu(const std::vector<std::string>& path) { menus_->choose(path); }

void Simulator::clickWidget(XPWidgetID id) {
  const Widget* widget = widgets_->find(id);
  if (!widget) throw std::invalid_argument("clickWidget: no such widget");
  if (!widgets_->isVisible(id))
    throw std::invalid_argument("clickWidget: \"" + widget->descriptor + "\" is not visible");
  // Integer midpoint: with left 100 and right 201 the click lands at x 150.
  click((widget->left + widget->right) / 2, (widget->top + widget->bottom) / 2);
}

void Simulator::typeIntoField(XPWidgetID field, const std::string& text, bool replace) {
  clickWidget(field);
  if (replace) {
    const KeyStroke backspace = parseKey("BACKSPACE");
    // The count is the field's descriptor length read after the click, one unmodified backspace
    // per character.
    for (std::size_t i = widgets_->find(field)->descriptor.size(); i > 0; --i)
      pressKey(backspace.key, 0, backspace.virtualKey);
  }
  typeText(text);
}

// ---- Views -------------------------------------------------------------------------------------

void Simulator::screenshot(const std::filesystem::path& file,
                           const ScreenshotOptions& options) const {
  const AircraftState& user = flightModel_->state();
  SceneView scene{
      options_.screenWidth, options_.screenHeight, user.pitchDegrees,          user.bankDegrees,
      user.headingDegrees,  options.trafficView,   options.trafficRangeMeters, {}};
  const LocalPoint userLocal = frame_.toLocal(user.position);
  for (int plane = 1; plane <= kMultiplayerPlanes; ++plane) {
    const LocalPoint local = planeLocal(data_, plane);
    if (!placed(local)) continue;
    // Each aircraft is placed relative to the user, x offset as is and z offset negated, with its
    // psi value as heading.
    scene.traffic.push_back({plane, local.x - userLocal.x, -(local.z - userLocal.z),
                             data_.get(planeRef(plane, "psi"))});
  }
  renderPng(drawing_.lastFrame(), scene, file);
}

}  // namespace simhost
