// The words both ends of the wire share: slots, record types, the word for an empty value, flight
// modes and seats, and the values of a position report with the groups a receiver reads them in.
#pragma once

#include <string_view>

namespace skyweave {

// ---- Slots -----------------------------------------------------------------------------------
// A server record's number: slot 0 is the receiver's own aircraft, slots kFirstSlot to kLastSlot
// the simulator's multiplayer aircraft, each showing one other pilot.
inline constexpr int kUserSlot = 0;
inline constexpr int kFirstSlot = 1;
inline constexpr int kLastSlot = 19;
inline constexpr int kSlotCount = kLastSlot + 1;

// ---- Server records: "number|type|payload" -----------------------------------------------------
inline constexpr char kPositionRecord = 'l';
inline constexpr char kCallsignRecord = 'c';
inline constexpr char kCrewRecord = 'I';
inline constexpr char kModelRecord = 'p';
inline constexpr char kChatRecord = 'm';

// The word that stands for an empty value in both directions: no crew, an emptied slot.
inline constexpr std::string_view kBlank = "BLANK";

// ---- Flight modes and seats, numbered as the preferences file and the crew message number them --
// flightMode: alone in one's own aircraft, or one of a crew sharing an aircraft.
inline constexpr int kSolo = 0;
inline constexpr int kCrewed = 1;

// cockpitPosition: the seat in a crew's aircraft. The pilot flies it; the other seats follow.
inline constexpr int kPilotSeat = 0;
inline constexpr int kCoPilotSeat = 1;
inline constexpr int kNavigatorSeat = 2;
inline constexpr int kFlightEngineerSeat = 3;
inline constexpr int kSeatCount = 4;

// ---- Position reports --------------------------------------------------------------------------
inline constexpr int kGearCount = 10;
inline constexpr int kThrottleCount = 8;

// The values of a position report, 0-based in wire order. A relay forwards the first
// kForwardedPositionFields of them as a position record; the two time stamps stay behind.
namespace position {
enum Field : int {
  kLocalX,
  kLocalY,
  kLocalZ,
  kLatitude,
  kLongitude,
  kElevation,
  kTheta,
  kPhi,
  kPsi,
  kFlapRatio,
  kFlapRatio2,
  kSpeedbrakeRatio,
  kSlatRatio,
  kWingSweep,
  kYokePitch,
  kYokeRoll,
  kYokeYaw,
  kGearDeploy0,
  kBeaconLights = kGearDeploy0 + kGearCount,
  kLandingLights,
  kStrobeLights,
  kNavLights,
  kTaxiLight,
  kThrottle0,
  kFirstTimestamp = kThrottle0 + kThrottleCount,
  kSecondTimestamp,
  kValueCount
};

// The forwarded fields in the groups a receiver reads one after the other: a group that does not
// match leaves the slot's earlier values for its fields. The lights are one digit each.
enum Group : int {
  kPositionGroup,
  kControlsGroup,
  kGearGroup,
  kLightsGroup,
  kThrottleGroup,
  kGroupCount
};
struct GroupFields {
  int first;
  int count;
};
inline constexpr GroupFields kGroupFields[kGroupCount] = {
    {kLocalX, kFlapRatio - kLocalX},              // place and attitude
    {kFlapRatio, kGearDeploy0 - kFlapRatio},      // flaps, brakes, wings and yoke
    {kGearDeploy0, kGearCount},                   // gear
    {kBeaconLights, kThrottle0 - kBeaconLights},  // lights
    {kThrottle0, kThrottleCount},                 // throttles
};
}  // namespace position

inline constexpr int kPositionReportValues = position::kValueCount;
inline constexpr int kForwardedPositionFields = position::kFirstTimestamp;

}  // namespace skyweave
