// What the server's records do, through real sockets: multiplayer aircraft, the crewed mode,
// framing of the TCP stream, models, callsigns and chat.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cmath>
#include <fstream>
#include <optional>

#include "connected_pilot.h"

namespace skyweave::testing {
namespace {

const std::string kPlane = "sim/multiplayer/position/plane";

std::string ref(int slot, const std::string& suffix) {
  return kPlane + std::to_string(slot) + "_" + suffix;
}

// Names of the references the plug-in wrote, in order.
std::vector<std::string> writtenNames(simhost::Simulator& sim) {
  std::vector<std::string> names;
  for (const simhost::DataWrite& write : sim.data().writes()) names.push_back(write.name);
  return names;
}

// The receiver's local frame.
const simhost::TangentPlane& frameOf(ConnectedPilot& link) {
  return link.sim().localFrame().plane();
}

// Where the receiver shows a slot's aircraft, in the world.
simhost::Geodetic shownAt(ConnectedPilot& link, int slot) {
  return link.sim().localFrame().toWorld(
      {link.get(ref(slot, "x")), link.get(ref(slot, "y")), link.get(ref(slot, "z"))});
}

double metresBetween(const simhost::Geodetic& a, const simhost::Geodetic& b) {
  const simhost::LocalPoint apart = simhost::TangentPlane(a.latitude, a.longitude).toLocal(b);
  return std::hypot(apart.x, apart.y - a.elevation, apart.z);
}

TEST(Traffic, PositionRecordDrivesItsMultiplayerAircraft) {
  ConnectedPilot link;
  // A sender whose simulator shares the receiver's origin: its local position is used as sent.
  const simhost::LocalPoint sent = frameOf(link).toLocal({47.61, -122.3, 950});
  link.sim().data().clearWrites();
  link.deliverDatagram(positionRecord(3, positionFields({47.61, -122.3, 950}, frameOf(link))));
  EXPECT_EQ(link.get(ref(3, "x")), static_cast<float>(sent.x));
  EXPECT_EQ(link.get(ref(3, "y")), static_cast<float>(sent.y));
  EXPECT_EQ(link.get(ref(3, "z")), static_cast<float>(sent.z));
  EXPECT_NEAR(link.get(ref(3, "lat")), 47.61, 1e-5);
  EXPECT_FLOAT_EQ(link.get(ref(3, "psi")), 271.5f);
  EXPECT_FLOAT_EQ(link.get(ref(3, "yolk_pitch")), 0.125f);
  EXPECT_EQ(link.get(ref(3, "beacon_lights_on")), 1);
  EXPECT_EQ(link.get(ref(3, "nav_lights_on")), 1);
  EXPECT_FLOAT_EQ(link.get(ref(3, "throttle"), 1), 0.8f);

  // One slot write: 18 floats, gear (9 of its 10 elements), throttles, then the five lights in
  // handle order, and nothing of the user's aircraft.
  const std::vector<std::string> names = writtenNames(link.sim());
  const std::vector<std::string> expected = {ref(3, "x"),
                                             ref(3, "y"),
                                             ref(3, "z"),
                                             ref(3, "lat"),
                                             ref(3, "lon"),
                                             ref(3, "el"),
                                             ref(3, "the"),
                                             ref(3, "phi"),
                                             ref(3, "psi"),
                                             ref(3, "flap_ratio"),
                                             ref(3, "flap_ratio2"),
                                             ref(3, "spoiler_ratio"),
                                             ref(3, "speedbrake_ratio"),
                                             ref(3, "sla1_ratio"),
                                             ref(3, "wing_sweep"),
                                             ref(3, "yolk_pitch"),
                                             ref(3, "yolk_roll"),
                                             ref(3, "yolk_yaw"),
                                             ref(3, "gear_deploy"),
                                             ref(3, "throttle"),
                                             ref(3, "beacon_lights_on"),
                                             ref(3, "landing_lights_on"),
                                             ref(3, "nav_lights_on"),
                                             ref(3, "strobe_lights_on"),
                                             ref(3, "taxi_light_on")};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(link.sim().data().writes()[18].values.size(), 9u);
}

// Every slot, the first and the nineteenth too, shows its aircraft's slats, under whichever
// name the simulator spells the reference.
TEST(Traffic, EverySlotShowsItsSlats) {
  ConnectedPilot link;
  auto fields = positionFields({47.61, -122.3, 950}, frameOf(link));
  fields[position::kSlatRatio] = "0.5";
  for (int slot = 1; slot < 20; ++slot) link.server.sendDatagram(positionRecord(slot, fields));
  link.runReceivePass();
  EXPECT_EQ(link.get(ref(1, "slat_ratio")), 0.5);
  for (int slot = 2; slot < 20; ++slot) EXPECT_EQ(link.get(ref(slot, "sla1_ratio")), 0.5) << slot;
}

// Each simulator puts its local origin near its own aircraft, so two in one cell need not share
// one; wherever the origins are, the aircraft is shown where it really is.
TEST(Traffic, SendersAreShownWhereTheyReallyAreWhateverTheOrigins) {
  ConnectedPilot link;  // flying in cell 47, -123 with the origin at the cell's centre
  const simhost::TangentPlane cellCentre = frameOf(link);
  struct Case {
    const char* what;
    simhost::Geodetic sender;
    std::optional<simhost::TangentPlane> senderFrame;  // none: the receiver's, as it is then
    bool receiverShiftsFirst;
    bool localPositionUsed;
  } cases[] = {
      {"same origin", {47.61, -122.3, 950}, std::nullopt, false, true},
      {"sender's origin shifted under it",
       {47.61, -122.3, 950},
       simhost::TangentPlane(47.6, -122.31),
       false,
       false},
      {"other cell, sender's origin at its centre",
       {48.1, -122.3, 950},
       simhost::TangentPlane(48.5, -122.5),
       false,
       false},
      {"other cell, the origin still shared", {48.02, -122.3, 950}, std::nullopt, false, true},
      {"receiver's origin shifted under its aircraft",
       {47.61, -122.3, 950},
       cellCentre,
       true,
       false},
  };
  int slot = 1;
  for (const Case& c : cases) {
    if (c.receiverShiftsFirst) link.sim().shiftScenery();
    const simhost::TangentPlane senderFrame = c.senderFrame.value_or(frameOf(link));
    link.deliverDatagram(positionRecord(slot, positionFields(c.sender, senderFrame)));
    EXPECT_LT(metresBetween(c.sender, shownAt(link, slot)), 1.0) << c.what;
    if (c.localPositionUsed) {
      EXPECT_EQ(link.get(ref(slot, "x")), static_cast<float>(senderFrame.toLocal(c.sender).x))
          << c.what;
    }
    ++slot;
  }
}

// A scenery shift moves the origin some 19 km under the receiver, and the simulator need not
// move the multiplayer aircraft with it: with no datagram since, every aircraft in sight is
// still shown where its sender is, and a slot never placed stays where it was.
TEST(Traffic, AfterASceneryShiftEveryAircraftInSightIsStillShownInItsTruePlace) {
  ConnectedPilot link;
  const simhost::Geodetic senders[] = {{47.61, -122.3, 950}, {47.4, -122.6, 1500}};
  for (int slot = 1; slot <= 2; ++slot)
    link.deliverDatagram(positionRecord(slot, positionFields(senders[slot - 1], frameOf(link))));
  link.sim().shiftScenery();
  link.sim().runFrames(1);
  for (int slot = 1; slot <= 2; ++slot)
    EXPECT_LT(metresBetween(senders[slot - 1], shownAt(link, slot)), 1.0) << slot;
  EXPECT_EQ(link.get(ref(3, "x")), 0.0);
  EXPECT_EQ(link.get(ref(3, "z")), 0.0);
}

// A pass reads at most 90 datagrams; the rest wait in the socket for the next pass.
TEST(Traffic, APassTakesAtMostNinetyDatagramsInTheirOrder) {
  ConnectedPilot link;
  std::vector<float> sentX;
  for (int i = 0; i < 95; ++i) {
    const auto fields = positionFields({47.6 + 0.001 * i, -122.3, 900}, frameOf(link));
    sentX.push_back(std::stof(fields[position::kLocalX]));
    link.server.sendDatagram(positionRecord(3, fields));
  }
  std::vector<float> shownX;
  while (shownX.size() < 2 && link.sim().time() < 1.0) {
    link.sim().runFrames(1);
    const float x = static_cast<float>(link.get(ref(3, "x")));
    if (shownX.empty() ? x != 0 : x != shownX.back()) shownX.push_back(x);
  }
  EXPECT_EQ(shownX, (std::vector<float>{sentX[89], sentX[94]}));
}

TEST(Traffic, DatagramsThatAreNotPositionsOfASlotChangeNothingButTheMark) {
  ConnectedPilot link;
  link.pilot.chooseMenu("Toggle Plane List");
  for (const std::string& datagram :
       {positionRecord(20, positionFields({47.6, -122.3, 900}, frameOf(link))),
        std::string("x3|l|1|2|3|"), std::string("3|ll|1|2|"), std::string("99999999999|l|1|")}) {
    link.sim().data().clearWrites();
    link.server.sendDatagram(datagram);
    link.sim().runFrames(2);  // one receive pass, drawn in the same frame
    EXPECT_NE(link.pilot.drawnTexts().at(0).find("Ur"), std::string::npos) << datagram;
    for (const std::string& name : writtenNames(link.sim())) {
      EXPECT_EQ(name.find("sim/multiplayer"), std::string::npos) << datagram;
    }
  }
}

// Only the server's datagrams are read: anyone else who finds the port is not heard.
TEST(Traffic, DatagramsFromAnotherPortAreNotRead) {
  ConnectedPilot link;
  link.pilot.chooseMenu("Toggle Plane List");
  const auto fields = positionFields({47.6, -122.3, 900}, frameOf(link));
  const std::string record = positionRecord(17, fields);
  link.server.sendDatagramFromAnotherPort(record);
  link.sim().runFrames(2);
  EXPECT_EQ(link.pilot.drawnTexts().at(0).find("Ur"), std::string::npos);
  EXPECT_DOUBLE_EQ(link.get(ref(17, "x")), 0);
  link.deliverDatagram(record);
  EXPECT_EQ(link.get(ref(17, "x")), std::stof(fields[position::kLocalX]));
}

TEST(Traffic, FieldGroupsThatDoNotMatchKeepTheSlotsOwnValues) {
  ConnectedPilot link;
  auto fields = positionFields({47.6, -122.3, 900}, frameOf(link));
  link.deliverDatagram(positionRecord(3, fields));  // slot 3: beacon 1, throttle 0.75

  // Another slot's datagram with a bad light field: its lights keep slot 4's own (zero)
  // values, never slot 3's, and the throttle group is read from where the lights began.
  auto broken = positionFields({47.62, -122.32, 910}, frameOf(link));
  broken[position::kLandingLights] = "12";
  link.deliverDatagram(positionRecord(4, broken));
  EXPECT_EQ(link.get(ref(4, "beacon_lights_on")), 0);
  EXPECT_FLOAT_EQ(link.get(ref(4, "throttle"), 0), 1.0f);  // field 28, the beacon's "1"
  EXPECT_EQ(link.get(ref(4, "x")), std::stof(broken[position::kLocalX]));

  // A record cut short after its first group updates only the position.
  const auto moved = positionFields({47.63, -122.33, 920}, frameOf(link));
  std::string cutShort = "3|l|";
  for (int field = position::kLocalX; field < position::kFlapRatio; ++field) {
    cutShort += moved[field] + "|";
  }
  link.deliverDatagram(cutShort);
  EXPECT_EQ(link.get(ref(3, "x")), std::stof(moved[position::kLocalX]));
  EXPECT_FLOAT_EQ(link.get(ref(3, "throttle"), 0), 0.75f);
  EXPECT_EQ(link.get(ref(3, "beacon_lights_on")), 1);
  EXPECT_FLOAT_EQ(link.get(ref(3, "spoiler_ratio")), 0.0f);  // no record sets it
}

// A number that is not finite never reaches the simulator: its field group keeps the slot's
// earlier values, as a group that does not match does, and the other groups are applied.
TEST(Traffic, AFieldGroupWithANonFiniteNumberKeepsTheSlotsEarlierValues) {
  ConnectedPilot link;
  struct Group {
    int field;  // a field of the group that the later record changes
    std::string ref;
    int index;
    std::string before, after;
  };
  // A position the sender's frame agrees with, before and after.
  const auto before = positionFields({47.6, -122.3, 900}, frameOf(link));
  const auto moved = positionFields({47.61, -122.31, 910}, frameOf(link));
  const Group groups[] = {
      {position::kLocalX, ref(3, "x"), 0, before[position::kLocalX], moved[position::kLocalX]},
      {position::kFlapRatio, ref(3, "flap_ratio"), 0, "0.5", "0.25"},
      {position::kGearDeploy0, ref(3, "gear_deploy"), 0, "0", "0.5"},
      {position::kThrottle0, ref(3, "throttle"), 0, "0.75", "0.5"}};
  struct Case {
    int field;
    const char* text;
  };
  // Latitude and elevation: a sender in another cell would be converted through them.
  const Case cases[] = {{position::kLocalX, "nan"},
                        {position::kLatitude, "nan"},
                        {position::kElevation, "inf"},
                        {position::kPsi, "-inf"},
                        {position::kWingSweep, "1e999"},
                        {position::kGearDeploy0, "NaN"},
                        {position::kGearDeploy0 + kGearCount - 1, "3.5e38"},
                        {position::kThrottle0, "-1e39"},
                        {position::kThrottle0 + kThrottleCount - 1, "0x1p200"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("field ") + std::to_string(c.field + 1) + " " + c.text);
    auto fields = before;
    link.deliverDatagram(positionRecord(3, fields));
    std::copy(moved.begin(), moved.begin() + position::kTheta, fields.begin());  // the place
    for (const Group& group : groups) fields[group.field] = group.after;
    fields[c.field] = c.text;
    link.deliverDatagram(positionRecord(3, fields));
    for (std::size_t g = 0; g < std::size(groups); ++g) {
      const Group& group = groups[g];
      const bool spoilt =
          c.field >= group.field && (g + 1 == std::size(groups) || c.field < groups[g + 1].field);
      const double value = link.get(group.ref, group.index);
      EXPECT_TRUE(std::isfinite(value)) << group.ref;
      EXPECT_FLOAT_EQ(value, std::stof(spoilt ? group.before : group.after)) << group.ref;
    }
  }
}

// In a crew seat other than the pilot's, the crew's aircraft flies the user's own.
TEST(Traffic, CoPilotsAircraftFollowsTheCrewsPilotUnderTheOverride) {
  ConnectedPilot link(crewedPreferences(1));
  simhost::Simulator& sim = link.sim();
  const std::string overrideRef = "sim/operation/override/override_planepath";

  // The crew's pilot, a few kilometres away in the same cell, as its simulator reports it.
  const simhost::LocalPoint local = sim.localFrame().toLocal({47.55, -122.2, 900});
  const std::string pilotsRecord =
      positionRecord(4, positionFields({47.55, -122.2, 900}, sim.localFrame().plane()));
  link.deliverStream("4|I|Heavy1\n");
  link.deliverDatagram(pilotsRecord);
  EXPECT_EQ(link.get(overrideRef), 1);
  EXPECT_EQ(link.get("sim/flightmodel/position/local_x"), static_cast<float>(local.x));
  EXPECT_NEAR(sim.userAircraft().position.latitude, 47.55, 1e-6);
  EXPECT_NEAR(sim.userAircraft().position.longitude, -122.2, 1e-6);
  // Controls too (read-only in today's simulator, which draws them from its own model).
  EXPECT_FLOAT_EQ(link.sim().data().at("sim/flightmodel2/controls/pitch_ratio").pluginWritten[0],
                  0.125f);
  EXPECT_FLOAT_EQ(link.get("sim/flightmodel/engine/ENGN_thro", 1), 0.8f);
  EXPECT_DOUBLE_EQ(link.get(ref(4, "x")), 0);  // slot 4 itself is left alone

  // A position that is not finite leaves the user's aircraft where it is.
  auto nonFinite = positionFields({47.55, -122.2, 900}, sim.localFrame().plane());
  nonFinite[position::kLocalX] = "nan";
  link.deliverDatagram(positionRecord(4, nonFinite));
  EXPECT_EQ(link.get("sim/flightmodel/position/local_x"), static_cast<float>(local.x));

  // The flight model yields: the aircraft stays where the crew's pilot put it.
  const double latitude = sim.userAircraft().position.latitude;
  sim.runFor(1.0);
  EXPECT_NEAR(sim.userAircraft().position.latitude, latitude, 1e-9);

  // Switching to Solo in the dialog releases the override at the next datagram.
  link.pilot.chooseMenu("Control & Settings");
  sim.clickWidget(link.pilot.widget("Solo"));
  sim.clickWidget(link.pilot.widget("Apply"));
  link.deliverDatagram(pilotsRecord);
  EXPECT_EQ(link.get(overrideRef), 0);
  EXPECT_EQ(link.get(ref(4, "x")), static_cast<float>(local.x));
}

TEST(Traffic, CrewsPilotSeatFliesItsOwnAircraft) {
  ConnectedPilot link(crewedPreferences(0));
  link.deliverStream("4|I|Heavy1\n");
  const auto fields = positionFields({47.55, -122.2, 900}, frameOf(link));
  link.deliverDatagram(positionRecord(4, fields));
  EXPECT_EQ(link.get("sim/operation/override/override_planepath"), 0);
  EXPECT_EQ(link.get(ref(4, "x")), std::stof(fields[position::kLocalX]));
}

// The plane list shows what the stream's records say, however the stream is cut.
TEST(Traffic, StreamRecordsAreFramedWhateverTheirLineEndsAndReads) {
  ConnectedPilot link;
  link.pilot.chooseMenu("Toggle Plane List");
  auto slotLine = [&](int slot) {
    link.sim().runFrames(1);
    return link.pilot.drawnTexts().at(static_cast<std::size_t>(slot));
  };

  link.deliverStream("5|c|Alpha\r\n6|c|Bravo\n\n\r\n7|c|\n8|c|Dash|Eight\n");
  EXPECT_EQ(slotLine(5), "5: Alpha Plane 5");
  EXPECT_EQ(slotLine(6), "6: Bravo Plane 6");
  EXPECT_EQ(slotLine(7), "7:  Plane 7");
  EXPECT_EQ(slotLine(8), "8: Dash|Eight Plane 8");

  link.deliverStream("9|c|Char");
  EXPECT_EQ(slotLine(9), "9:  Plane 9");
  link.deliverStream("lie\r");
  link.deliverStream("\n10|x|ignored\n10|l|ignored=\n10|c|Delta\n");
  EXPECT_EQ(slotLine(9), "9: Charlie Plane 9");
  EXPECT_EQ(slotLine(10), "10: Delta Plane 10");

  // Garbage and an endless line do not stop what follows.
  link.deliverStream("#!garbage\n99999999999|c|too big\n");
  link.deliverStream(std::string(300000, 'z'));
  link.deliverStream("\n11|c|Echo\n5|c|BLANK\n");
  EXPECT_EQ(slotLine(11), "11: Echo Plane 11");
  EXPECT_EQ(slotLine(5), "5:  Plane 5");

  // A payload ending in "=" keeps the record after it.
  link.deliverStream("12|c|Fox=\n13|c|Golf==\r\n14|c|Hotel\n");
  EXPECT_EQ(slotLine(12), "12: Fox Plane 12");
  EXPECT_EQ(slotLine(13), "13: Golf Plane 13");
  EXPECT_EQ(slotLine(14), "14: Hotel Plane 14");
}

// What one session's server said ends with that session: the plane list returns to its
// start-up text, no aircraft stays in sight, and text it left unfinished never joins the next
// session's records.
TEST(Traffic, ASessionLeavesNoTrafficToTheNext) {
  ConnectedPilot link;
  simhost::Simulator& sim = link.sim();
  link.pilot.chooseMenu("Toggle Plane List");
  link.deliverStream("3|c|Alpha\n3|I|Crew\n3|p|Aircraft/Jet/Jet.acf\n5|c|HALF");
  link.deliverDatagram(positionRecord(3, positionFields({47.6, -122.3, 900}, frameOf(link))));
  link.pilot.chooseMenu("Control & Settings");
  sim.clickWidget(link.pilot.widget("Disconnect"));
  EXPECT_TRUE(link.server.streamClosed());
  sim.runFrames(1);

  const std::vector<std::string> lines = link.pilot.drawnTexts();
  for (int slot = 1; slot <= 19; ++slot) {
    EXPECT_EQ(lines.at(static_cast<std::size_t>(slot)),
              std::to_string(slot) + ":  Plane " + std::to_string(slot));
  }
  const simhost::LocalPoint user = sim.localFrame().toLocal(sim.userAircraft().position);
  for (int slot = 1; slot <= 19; ++slot) {
    const double distance =
        std::hypot(link.get(ref(slot, "x")) - user.x, link.get(ref(slot, "y")) - user.y,
                   link.get(ref(slot, "z")) - user.z);
    EXPECT_GT(distance, 1.0e6) << "slot " << slot;
  }

  sim.clickWidget(link.pilot.widget("Connect"));
  ASSERT_TRUE(link.server.acceptPending());
  link.deliverStream("3|c|NEW\n");
  EXPECT_EQ(link.pilot.drawnTexts().at(3), "3: NEW Plane 3");
  EXPECT_EQ(link.pilot.drawnTexts().at(5), "5:  Plane 5");
}

TEST(Traffic, ModelRecordsLoadEachModelOncePerChangeWhenItsFileIsHere) {
  ConnectedPilot link;
  simhost::Planes& planes = link.sim().planes();
  const std::filesystem::path folder = link.pilot.folder();
  for (const char* file : {"Aircraft/Jets/Lear/Lear.acf", "Aircraft/Props/Otter/OTTER.ACF"}) {
    std::filesystem::create_directories((folder / file).parent_path());
    std::ofstream(folder / file) << "model";
  }
  link.pilot.chooseMenu("Toggle Plane List");

  link.deliverStream("5|p|Aircraft/Jets/Lear/Lear.acf\n6|p|Aircraft/Props/Otter/OTTER.ACF\n");
  const std::string lear = (folder / "Aircraft/Jets/Lear/Lear.acf").make_preferred().string();
  EXPECT_EQ(planes.model(5), lear);
  EXPECT_EQ(planes.model(6), (folder / "Aircraft/Props/Otter/OTTER.ACF").make_preferred().string());
  link.sim().runFrames(1);
  EXPECT_EQ(link.pilot.drawnTexts().at(5), "5:  Lear");
  EXPECT_EQ(link.pilot.drawnTexts().at(6), "6:  OTTER");

  // The same record again loads nothing.
  planes.setModel(5, "/elsewhere/Marker.acf");
  link.deliverStream("5|p|Aircraft/Jets/Lear/Lear.acf\n");
  EXPECT_EQ(planes.model(5), "/elsewhere/Marker.acf");

  // A file this machine lacks changes the name only; BLANK clears it; the old path loads again.
  link.deliverStream("5|p|Aircraft/Jets/Missing/Missing.acf\n");
  EXPECT_EQ(planes.model(5), "/elsewhere/Marker.acf");
  link.deliverStream("5|p|BLANK\n");
  link.sim().runFrames(1);
  EXPECT_EQ(link.pilot.drawnTexts().at(5), "5:  ");
  link.deliverStream("5|p|Aircraft/Jets/Lear/Lear.acf\n");
  EXPECT_EQ(planes.model(5), lear);

  // Slot 0 is the user's own aircraft: never replaced.
  link.deliverStream("0|p|Aircraft/Jets/Lear/Lear.acf\n");
  EXPECT_TRUE(link.sim().misuse().empty()) << link.sim().misuse().entries().front();
}

// Any pilot on the relay names the path that every pilot near it loads: only a regular ".acf"
// file inside the simulator's folder may be loaded, and nothing is opened to find out (a FIFO
// would hold the simulator until someone writes to it). On Windows the simulator's separator is
// "\", and a name that Windows keeps for a device (NUL, CON, COM1, ...) names the device in
// every folder, whatever its ending. Model matching is off: the paths alone decide here.
TEST(Traffic, ModelRecordsLoadOnlyRegularAircraftFilesInsideTheSimulatorFolder) {
  constexpr bool kWindows = std::filesystem::path::preferred_separator == '\\';
  Preferences exactPathsOnly;
  exactPathsOnly.modelMatching = 0;
  ConnectedPilot link(exactPathsOnly);
  simhost::Planes& planes = link.sim().planes();
  const std::filesystem::path folder = link.pilot.folder();
  TemporaryFolder elsewhere;
  const std::filesystem::path outside = elsewhere.write("Stray.acf", "model");
  std::vector<std::string> files = {"Aircraft/Good/Good.acf", "outside/Stray.acf",
                                    "Aircraft/Note/Note.txt", "Aircraft/Dir/Dir.acf/inner.acf"};
  if (!kWindows) {  // ordinary files on Linux; Windows can hold no file of these names
    files.insert(files.end(),
                 {"Aircraft/Good/NUL.acf", "Aircraft/Con/Con.acf", "Aircraft/COM1.acf"});
  }
  for (const std::string& file : files) {
    std::filesystem::create_directories((folder / file).parent_path());
    std::ofstream(folder / file) << "model";
  }
#ifndef _WIN32
  std::filesystem::create_directories(folder / "Aircraft/Fifo");
  ASSERT_EQ(mkfifo((folder / "Aircraft/Fifo/Fifo.acf").c_str(), 0600), 0);
  std::filesystem::create_symlink(folder / "Aircraft/Fifo/Fifo.acf", folder / "Aircraft/Link.acf");
#endif
  link.pilot.chooseMenu("Toggle Plane List");

  struct Case {
    std::string path;
    std::string shownName;
    bool loads;
  };
  const Case cases[] = {
      {"Aircraft/Good/Good.acf", "Good", true},
      {outside.string(), kWindows ? "" : "Stray", false},  // a name only after a "/"
      {(folder / "Aircraft/Good/Good.acf").string(), "Good", false},
      {"Aircraft/../outside/Stray.acf", "Stray", false},
      {"../" + folder.filename().string() + "/Aircraft/Good/Good.acf", "Good", false},
      {"//host/share/Aircraft/Good/Good.acf", "Good", false},
      {"\\\\host\\share\\Aircraft\\Good\\Good.acf", "", false},
      {"C:\\Aircraft\\Good\\Good.acf", "", false},
      {"C:Aircraft/Good/Good.acf", "Good", false},
      {"Aircraft\\..\\outside/Stray.acf", "Stray", false},
      {"Aircraft/Good/NUL.acf", "NUL", !kWindows},
      {"Aircraft/Con/Con.acf", "Con", !kWindows},
      {"Aircraft/COM1.acf", "COM1", !kWindows},
      {"/dev/zero", "", false},
      {"/etc/passwd", "", false},
      {"Aircraft/Dir/Dir.acf", "Dir", false},
      {"Aircraft/Fifo/Fifo.acf", "Fifo", false},
      {"Aircraft/Link.acf", "Link", false},
      {"Aircraft/Note/Note.txt", "", false},
      {"Aircraft/Missing/Missing.acf", "Missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    link.deliverStream("7|p|BLANK\n7|p|" + c.path + "\n");
    EXPECT_EQ(planes.model(7),
              c.loads ? (folder / c.path).make_preferred().string() : std::string());
    link.sim().runFrames(1);
    EXPECT_EQ(link.pilot.drawnTexts().at(7), "7:  " + c.shownName);
    planes.setModel(7, "");
  }
}

}  // namespace
}  // namespace skyweave::testing
