/*
 * Builds the pattern once, in the constructor, as a list of straight and arc segments. Each step
 * then advances a distance along the pattern at the plan's speed. pathAt turns that distance into
 * a point with heading, curvature and height. follow places the aircraft there, and writeState
 * publishes position, attitude and control deflections. Points are east/north metres on a tangent
 * plane at the pattern centre, shifted by offsets that change only when an override ends. While
 * overridden, step instead copies the plug-in's local position into latitude, longitude and
 * elevation.
 */
#include "simhost/flight_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace simhost {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr double kGravity = 9.80665;
// Pitch in level flight; the path's climb angle is added to it in follow.
constexpr double kCruisePitchDegrees = 2.5;
constexpr double kThrottle = 0.7;
constexpr const char* kOverride = "sim/operation/override/override_planepath";

}  // namespace

// Matching is case-sensitive; "figure8" and "figure-eight" both give the same pattern.
Pattern parsePattern(const std::string& name) {
  if (name == "circle") return Pattern::Circle;
  if (name == "racetrack") return Pattern::Racetrack;
  if (name == "figure8" || name == "figure-eight") return Pattern::FigureEight;
  if (name == "formation") return Pattern::Formation;
  throw std::invalid_argument("unknown pattern \"" + name +
                              "\" (circle, racetrack, figure8, formation)");
}

FlightModel::FlightModel(const FlightPlan& plan, DataRefs& data)
    : plan_(plan), data_(data), patternPlane_(plan.centreLatitude, plan.centreLongitude) {
  // The comparisons are negated so a NaN size or speed also fails: !(NaN > 0) is true and throws.
  if (!(plan.sizeMeters > 0) || !(plan.speedMetersPerSecond >= 0))
    throw std::invalid_argument("the pattern size must be positive and the speed not negative");
  const double r = plan.sizeMeters;
  auto straight = [](double east, double north, double heading, double length, double rise = 0) {
    return Segment{false, length, east, north, heading, 0, 0, 0, 0, 0, rise};
  };
  // An arc's length is its sweep times the radius; a half turn with r = 3000 is about 9425 m.
  auto arc = [r](double east, double north, double startAngle, double sweep, double rise = 0) {
    return Segment{true, std::abs(sweep) * r, 0, 0, 0, east, north, r, startAngle, sweep, rise};
  };
  // With r = 3000 the climb is 180 m, over a straight of 3000 m (gradient 0.06). The closing half
  // turn sheds it over about 9425 m (gradient about -0.019), so the loop ends at the height it
  // began.
  const double half = r / 2, climb = kFormationClimbGradient * r;
  // Paths turn counter-clockwise (or both ways for the figure-eight); clockwise mirrors them.
  switch (plan.pattern) {
    case Pattern::Circle:
      // Starts at angle -pi/2, due south of the centre, where the counter-clockwise tangent points
      // east (heading 90).
      path_ = {arc(0, 0, -kPi / 2, 2 * kPi)};
      break;
    case Pattern::Racetrack:
      // Each piece ends where the next starts. East from (-r,-r) to (r,-r), a half turn about
      // (r,0) to (r,r), west to (-r,r), and a half turn about (-r,0) back to (-r,-r).
      path_ = {straight(-r, -r, 90, 2 * r), arc(r, 0, -kPi / 2, kPi), straight(r, r, 270, 2 * r),
               arc(-r, 0, kPi / 2, kPi)};
      break;
    case Pattern::FigureEight:
      // Both circles start at the origin heading north: the first about (r,0) turning clockwise,
      // the second about (-r,0) turning counter-clockwise.
      path_ = {arc(r, 0, kPi, -2 * kPi), arc(-r, 0, 0, 2 * kPi)};
      break;
    case Pattern::Formation:
      path_ = {straight(-half, -r, 90, r), arc(half, 0, -kPi / 2, kPi),
               straight(half, r, 270, r, climb), arc(-half, 0, kPi / 2, kPi, -climb)};
      break;
  }
  // The total length is what pathAt wraps distances by, so it must be summed after path_ is final.
  for (const auto& segment : path_) pathLength_ += segment.length;
  setCockpitForCruise();
}

void FlightModel::setCockpitForCruise() {
  // Overwrites every element of an array reference, keeping the element count the reference
  // already has.
  auto fill = [this](const char* name, double value) {
    data_.setArray(name, std::vector<double>(data_.at(name).values.size(), value));
  };
  fill("sim/aircraft/parts/acf_gear_deploy", 0.0);
  fill("sim/flightmodel/engine/ENGN_thro", kThrottle);
  fill("sim/flightmodel/engine/ENGN_thro_use", kThrottle);
  data_.set("sim/cockpit/electrical/beacon_lights_on", 1);
  data_.set("sim/cockpit/electrical/nav_lights_on", 1);
  data_.set("sim/cockpit/electrical/strobe_lights_on", 1);
  data_.set("sim/cockpit/electrical/landing_lights_on", 0);
  data_.set("sim/cockpit/electrical/taxi_light_on", 0);
}

FlightModel::PathPoint FlightModel::pathAt(double distance) const {
  // Wraps onto one lap; on a circle of r = 3000 (about 18850 m), 20000 m becomes about 1150 m.
  double along = std::fmod(distance, pathLength_);
  double up = 0;
  // Falls back to the last segment if rounding leaves along just past every length.
  const Segment* segment = &path_.back();
  for (const auto& candidate : path_) {
    // A point exactly at a segment's end stays on that segment instead of starting the next.
    if (along <= candidate.length) {
      segment = &candidate;
      break;
    }
    along -= candidate.length;
    // Heights of finished segments accumulate, so each segment climbs from where the last one
    // ended.
    up += candidate.rise;
  }
  PathPoint point{};
  if (!segment->arc) {
    // Heading counts clockwise from north, so sine gives the east part and cosine the north part.
    const double heading = segment->headingDegrees / kDegreesPerRadian;
    point = {segment->startEast + along * std::sin(heading),
             segment->startNorth + along * std::cos(heading),
             segment->headingDegrees,
             0.0,
             0.0,
             0.0};
  } else {
    const double turn = segment->sweep > 0 ? 1.0 : -1.0;
    // The angle moves along/radius radians; 4712 m on r = 3000 is a quarter turn.
    const double angle = segment->startAngle + turn * along / segment->radius;
    // The tangent of (cos, sin) at this angle, reversed for a clockwise arc.
    const double dEast = -turn * std::sin(angle), dNorth = turn * std::cos(angle);
    point = {segment->centreEast + segment->radius * std::cos(angle),
             segment->centreNorth + segment->radius * std::sin(angle),
             std::atan2(dEast, dNorth) * kDegreesPerRadian,
             turn / segment->radius,
             0.0,
             0.0};
  }
  // Zero on level segments, which have no rise.
  point.gradient = segment->rise / segment->length;
  point.up = up + point.gradient * along;
  // Mirroring east-west turns a counter-clockwise pattern clockwise; north and height stay
  // unchanged.
  if (plan_.clockwise) {
    point.east = -point.east;
    point.headingDegrees = -point.headingDegrees;
    point.curvature = -point.curvature;
  }
  // Maps the atan2 or negated headings into [0, 360); for example, -90 becomes 270.
  point.headingDegrees = std::fmod(point.headingDegrees + 360.0, 360.0);
  return point;
}

bool FlightModel::overridden() const { return data_.get(kOverride, 0) != 0; }

void FlightModel::step(double seconds, const LocalFrame& frame) {
  // While overridden, distance_ does not advance, so the pattern is frozen at its last point.
  if (overridden()) {
    // The plug-in places the aircraft through its local coordinates.
    const LocalPoint local{data_.get("sim/flightmodel/position/local_x"),
                           data_.get("sim/flightmodel/position/local_y"),
                           data_.get("sim/flightmodel/position/local_z")};
    state_.position = frame.toWorld(local);
    state_.headingDegrees = data_.get("sim/flightmodel/position/psi");
    state_.pitchDegrees = data_.get("sim/flightmodel/position/theta");
    state_.bankDegrees = data_.get("sim/flightmodel/position/phi");
    data_.set("sim/flightmodel/position/latitude", state_.position.latitude);
    data_.set("sim/flightmodel/position/longitude", state_.position.longitude);
    data_.set("sim/flightmodel/position/elevation", state_.position.elevation);
    wasOverridden_ = true;
    return;
  }
  if (wasOverridden_) {
    // Resume the pattern from where the plug-in left the aircraft.
    const LocalPoint here = patternPlane_.toLocal(state_.position);
    const PathPoint onPath = pathAt(distance_);
    offsetEast_ = here.x - onPath.east;
    offsetNorth_ = -here.z - onPath.north;
    // If the plug-in left the aircraft 50 m east of the path point, offsetEast_ is 50, and every
    // later point shifts by it.
    offsetUp_ = state_.position.elevation - plan_.altitudeMeters - onPath.up;
    wasOverridden_ = false;
  }
  // At 60 m/s a 0.5 s frame adds 30 m; a zero speed keeps the aircraft in place.
  distance_ += plan_.speedMetersPerSecond * seconds;
  follow(pathAt(distance_));
  writeState(frame);
}

void FlightModel::follow(const PathPoint& point) {
  // Only latitude and longitude are kept from this conversion; elevation is built from the plan's
  // altitude below.
  const Geodetic ground =
      patternPlane_.toWorld({point.east + offsetEast_, 0.0, -(point.north + offsetNorth_)});
  state_.position = {ground.latitude, ground.longitude,
                     plan_.altitudeMeters + offsetUp_ + point.up};
  state_.headingDegrees = point.headingDegrees;
  // A gradient of 0.06 adds about 3.4 degrees, giving about 5.9.
  state_.pitchDegrees = kCruisePitchDegrees + std::atan(point.gradient) * kDegreesPerRadian;
  // A coordinated turn: right wing down (positive) in a right turn.
  const double v = plan_.speedMetersPerSecond;
  // At 60 m/s on r = 3000: 3600/3000/9.80665 is about 0.122, so about 7 degrees. A left turn has
  // positive curvature and gives a negative bank.
  state_.bankDegrees = -std::atan(v * v * point.curvature / kGravity) * kDegreesPerRadian;
}

void FlightModel::writeLocalPosition(const LocalFrame& frame) {
  const LocalPoint local = frame.toLocal(state_.position);
  data_.set("sim/flightmodel/position/local_x", local.x);
  data_.set("sim/flightmodel/position/local_y", local.y);
  data_.set("sim/flightmodel/position/local_z", local.z);
}

// World position is written before the local one, so both describe the same point.
void FlightModel::writeState(const LocalFrame& frame) {
  data_.set("sim/flightmodel/position/latitude", state_.position.latitude);
  data_.set("sim/flightmodel/position/longitude", state_.position.longitude);
  data_.set("sim/flightmodel/position/elevation", state_.position.elevation);
  writeLocalPosition(frame);
  data_.set("sim/flightmodel/position/psi", state_.headingDegrees);
  data_.set("sim/flightmodel/position/theta", state_.pitchDegrees);
  data_.set("sim/flightmodel/position/phi", state_.bankDegrees);

  // A 7-degree bank gives 0.117; 60 degrees or more saturates at ±1.
  const double roll = std::clamp(state_.bankDegrees / 60.0, -1.0, 1.0);
  // A small nose-up deflection that grows with bank in either direction; 7 degrees gives 0.085.
  const double pitch = 0.05 + std::abs(state_.bankDegrees) / 200.0;
  for (const char* name : {"sim/joystick/yolk_roll_ratio", "sim/joystick/FC_roll",
                           "sim/flightmodel2/controls/roll_ratio"})
    data_.set(name, roll);
  for (const char* name : {"sim/joystick/yolk_pitch_ratio", "sim/joystick/FC_ptch",
                           "sim/flightmodel2/controls/pitch_ratio"})
    data_.set(name, pitch);
  // The heading controls are held at zero.
  for (const char* name : {"sim/joystick/yolk_heading_ratio", "sim/joystick/FC_hdng",
                           "sim/flightmodel2/controls/heading_ratio"})
    data_.set(name, 0.0);
}

}  // namespace simhost
