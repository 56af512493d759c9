// The user's aircraft: flies a pattern (circle, racetrack, figure-eight, or the formation
// pattern, whose one straight leg climbs and the turn after it descends again) at a set speed
// and altitude, with heading, bank, pitch, control deflections, gear, throttles and lights that
// agree with the path, and writes them to the user-aircraft data references. While element 0
// of sim/operation/override/override_planepath is non-zero it stops moving the aircraft and,
// as the real simulator does, takes the position from the local x/y/z that the plug-in
// writes; when the override ends, the pattern resumes from where the aircraft then is.
#pragma once

#include <string>
#include <vector>

#include "simhost/data_refs.h"
#include "simhost/local_frame.h"

namespace simhost {

enum class Pattern { Circle, Racetrack, FigureEight, Formation };

// The formation pattern: a level straight leg as long as the turn radius, a level half turn,
// the straight leg back climbing at this gradient, and a half turn that descends to the start.
inline constexpr double kFormationClimbGradient = 0.06;

// Parses "circle", "racetrack", "figure8" or "formation"; throws std::invalid_argument otherwise.
Pattern parsePattern(const std::string& name);

struct FlightPlan {
  Pattern pattern = Pattern::Circle;
  double centreLatitude = 47.5;
  double centreLongitude = -122.25;
  double sizeMeters = 3000.0;  // circle radius; the other patterns' turn radius
  double speedMetersPerSecond = 60.0;
  double altitudeMeters = 1000.0;  // above sea level
  bool clockwise = false;
};

struct AircraftState {
  Geodetic position;
  double headingDegrees, pitchDegrees, bankDegrees;
};

class FlightModel {
 public:
  FlightModel(const FlightPlan& plan, DataRefs& data);

  // Advances the aircraft by one frame and writes its references. The local frame must be
  // anchored for the position the aircraft had; re-anchoring is the caller's (Simulator).
  void step(double seconds, const LocalFrame& frame);
  // Rewrites local x/y/z from the world position, after the local frame moved.
  void writeLocalPosition(const LocalFrame& frame);

  const AircraftState& state() const { return state_; }
  bool overridden() const;
  const FlightPlan& plan() const { return plan_; }

 private:
  struct PathPoint {
    double east, north, headingDegrees, curvature;  // curvature > 0 turning left
    double up, gradient;  // metres above the pattern's altitude; climb per metre flown
  };
  PathPoint pathAt(double distance) const;
  void follow(const PathPoint& point);
  void writeState(const LocalFrame& frame);
  // Gear up, cruise throttle, beacon, nav and strobe lights on: set once as the flight begins.
  // Like a real cockpit's, they then keep whatever was last written to them.
  void setCockpitForCruise();

  struct Segment {
    bool arc;
    double length;
    double startEast, startNorth, headingDegrees;               // straight
    double centreEast, centreNorth, radius, startAngle, sweep;  // arc, angles in radians, ccw
    double rise;                                                // metres, over the segment
  };

  FlightPlan plan_;
  DataRefs& data_;
  TangentPlane patternPlane_;
  std::vector<Segment> path_;
  double pathLength_ = 0.0;
  double distance_ = 0.0;                                         // along the path
  double offsetEast_ = 0.0, offsetNorth_ = 0.0, offsetUp_ = 0.0;  // set when an override ends
  bool wasOverridden_ = false;
  AircraftState state_{};
};

}  // namespace simhost
