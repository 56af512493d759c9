/*
 * Builds a CLI11 parser whose options write straight into ProgramOptions and its nested
 * SimulatorOptions and FlightPlan, so defaults set there before parsing show up in --help through
 * capture_default_str. Pattern, renderer and the two flags are parsed into locals and converted
 * only after a successful parse. IsMember has already limited the strings, so the conversions see
 * only listed names. The function returns an exit code for help or errors and nullopt otherwise,
 * leaving options ready for main.
 */
#include "simhost/sim_options.h"

#include <CLI/CLI.hpp>

namespace simhost {

std::optional<int> parseOptions(int argc, char** argv, ProgramOptions& options) {
  CLI::App app{
      "skyweave-sim: the stand-in flight simulator. Loads a plug-in module from a pilot folder,\n"
      "flies the user's aircraft in a pattern on a simulated clock, runs scripted input, and\n"
      "writes screenshots, data dumps, a track log and a live status file. At the end it unloads\n"
      "the plug-in, prints what the plug-in left registered, and exits with status 1 if anything\n"
      "was left registered, any misuse of the host interface was logged, or a script action\n"
      "failed (2 if the plug-in could not be loaded)."};
  SimulatorOptions& sim = options.simulator;
  FlightPlan& flight = sim.flight;
  // Wall-clock pacing is the default; only --fast switches to as-fast-as-possible, and that
  // happens after parsing.
  sim.pacing = Pacing::WallClock;

  // ExistingFile rejects a missing plug-in path during parsing, so that mistake ends here with a
  // parse error.
  app.add_option(
         "--plugin", options.plugin,
         "Plug-in module to load (installed as Resources/plugins/Skyweave/lin_x64/Skyweave.xpl "
         "in the folder)")
      ->check(CLI::ExistingFile);
  app.add_option("--folder", sim.folder,
                 "Pilot folder: the plug-in's working folder (created if missing)")
      ->required();
  // Zero seconds is allowed: the run then carries out only the actions at time 0, runs no frame,
  // and writes the end outputs.
  app.add_option("--seconds", options.seconds, "Simulated seconds to run")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--screenshot", options.screenshot, "Write the last frame as a PNG at the end");
  app.add_option("--dump", options.dump,
                 "Write every data reference as JSON (name to number or array) at the end");
  app.add_option(
         "--script", options.script,
         "Script file: one action per line, \"T action args...\" (T in simulated seconds; '#' "
         "starts a comment; words with blanks go in double quotes). Actions: key NAME... (TAB, "
         "ENTER, BACKSPACE, DELETE, ESCAPE, SPACE "
         "or one character, with shift+/ctrl+/alt+ prefixes); text STRING; menu PATH (labels "
         "joined by '/', e.g. Skyweave/Plane Window/Toggle Plane List, or one quoted label per "
         "argument); widget LABEL (click the widget with this descriptor); field CAPTION TEXT "
         "(replace the text of the field next to the caption); mouse down|drag|up|click X Y; "
         "screenshot FILE; shift (a scenery shift: the local origin moves under the aircraft); "
         "other-plugin ask|release (another traffic plug-in asks for the multiplayer aircraft, "
         "or lets them go).")
      ->check(CLI::ExistingFile);
  // Repeatable, so each --at adds one string; the strings are parsed and merged with the script
  // later, not here.
  app.add_option("--at", options.at, "One script action, \"T action args...\" (repeatable)");
  app.add_option("--track", options.track,
                 "Track log (JSON lines), one line per frame: simulated and wall-clock "
                 "(CLOCK_REALTIME) time, the "
                 "user's true position, and each multiplayer aircraft whose position changed");
  app.add_option("--status", options.status,
                 "Status file (JSON), rewritten atomically once per simulated second");

  // Kept as a string for the IsMember check and turned into the enum by parsePattern after
  // parsing.
  std::string pattern = "circle";
  app.add_option("--pattern", pattern,
                 "Flight pattern: circle, racetrack, figure8 or formation (a level straight as "
                 "long as the turn radius, a half turn, the straight back climbing, a half turn "
                 "descending)")
      ->capture_default_str()
      ->check(CLI::IsMember({"circle", "racetrack", "figure8", "formation"}));
  app.add_option("--lat", flight.centreLatitude, "Pattern centre latitude, degrees")
      ->capture_default_str();
  app.add_option("--lon", flight.centreLongitude, "Pattern centre longitude, degrees")
      ->capture_default_str();
  app.add_option("--size", flight.sizeMeters, "Pattern size (circle radius, turn radius), metres")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--speed", flight.speedMetersPerSecond, "Speed, metres per second")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--altitude", flight.altitudeMeters, "Altitude above sea level, metres")
      ->capture_default_str();
  app.add_flag("--clockwise", flight.clockwise, "Fly the pattern clockwise");
  app.add_option("--aircraft", sim.userAircraft, "The user's aircraft file, relative to the folder")
      ->capture_default_str();
  app.add_flag("--other-plugin-holds-planes", sim.otherPluginHoldsPlanes,
               "Another traffic plug-in holds the multiplayer aircraft from the start");
  app.add_option("--width", sim.screenWidth, "Screen width, pixels")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--height", sim.screenHeight, "Screen height, pixels")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  // "legacy" selects Renderer::Legacy; the only other accepted value, "modern", selects
  // Renderer::Modern.
  std::string renderer = "modern";
  app.add_option("--renderer", renderer,
                 "Renderer: modern (draw phase 31 only) or legacy (phases 0, 25 and 31)")
      ->capture_default_str()
      ->check(CLI::IsMember({"modern", "legacy"}));
  app.add_option("--fps", sim.framesPerSecond, "Frames per simulated second")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  bool fast = false;
  app.add_flag("--fast", fast,
               "Run frames as fast as possible instead of pacing them to the wall clock");
  // Stored inverted after parsing: screenshots include the traffic view unless --no-traffic-view
  // is given.
  bool noTraffic = false;
  app.add_flag("--no-traffic-view", noTraffic,
               "Leave the top-down traffic view out of screenshots");
  app.add_option("--traffic-range", options.screenshotOptions.trafficRangeMeters,
                 "Traffic view range from its centre to its edge, metres")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help or the error and returns its exit code, 0 for --help and nonzero
    // for a bad option; main returns that code at once.
    return app.exit(error);
  }
  flight.pattern = parsePattern(pattern);
  sim.renderer = renderer == "legacy" ? Renderer::Legacy : Renderer::Modern;
  if (fast) sim.pacing = Pacing::AsFastAsPossible;
  options.screenshotOptions.trafficView = !noTraffic;
  return std::nullopt;
}

}  // namespace simhost
