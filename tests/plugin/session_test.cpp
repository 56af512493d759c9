// The session through the loaded module: login and closing on the wire, the status line, the
// dialog's Connect and Disconnect, and the identity and position reports.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <cmath>
#include <fstream>
#include <regex>

#include "pilot.h"
#include "support/loopback_server.h"
#include "wire/login_digest.h"
#include "wire/vocabulary.h"

namespace skyweave::testing {
namespace {

Preferences connectingPreferences(const LoopbackServer& server) {
  Preferences preferences;
  preferences.userID = "pilot1";
  preferences.password = "s3cret";
  preferences.callsign = "N172SP";
  preferences.connectAtStartup = 1;
  preferences.server = server.setting();
  return preferences;
}

// A loopback port that nobody listens on.
int closedPort() {
  LoopbackServer unused;
  return unused.port();
}

TEST(Session, ConnectsAtStartupWithTheLoginAndClosesOnDisable) {
  LoopbackServer server;
  PilotSetup setup;
  setup.preferences = connectingPreferences(server);
  Pilot pilot(setup);

  std::smatch login;
  const std::string stream = server.readStream();  // the login went out during enable
  ASSERT_TRUE(std::regex_match(
      stream, login, std::regex(R"((\d+)\|Opening Connection\|pilot1\|([0-9a-f]{32})\|\n)")))
      << stream;
  const int clientId = std::stoi(login[1]);
  EXPECT_LE(clientId, 32767);
  EXPECT_EQ(login[2], loginDigest(clientId, "pilot1", "s3cret"));

  pilot.sim().plugin()->disable();
  EXPECT_EQ(server.readStream(), std::to_string(clientId) + "|Closing Connection\n");
  EXPECT_TRUE(server.streamClosed());

  // Enabling again reconnects, with the same client number.
  pilot.sim().plugin()->enable();
  EXPECT_TRUE(std::regex_match(
      server.readStream(), std::regex(std::to_string(clientId) + R"(\|Opening Connection\|.*\n)")));
}

TEST(Session, StatusLineShowsTheOpeningAndTheTransmitMark) {
  LoopbackServer server;
  PilotSetup setup;
  setup.preferences = connectingPreferences(server);
  Pilot pilot(setup);
  pilot.chooseMenu("Toggle Plane List");

  pilot.sim().runFrames(1);  // before the first receive pass: the login's mark still shows
  EXPECT_EQ(pilot.drawnTexts().at(0), "UDP Conn Open Tx      ");
  pilot.sim().runFor(0.1);  // receive passes blank the marks; position reports light "Ux"
  EXPECT_TRUE(
      std::regex_match(pilot.drawnTexts().at(0), std::regex("UDP Conn Open {5}(Ux|  ) {2}")))
      << pilot.drawnTexts().at(0);
}

// An opening that fails leaves Connect in the dialog and its reason on the status line: a
// refused connection is not one of the reported conditions, so the UDP step's words stay.
TEST(Session, FailedOpeningsKeepConnectAndShowTheirWords) {
  struct Case {
    std::string server, statusLine;
  };
  const Case cases[] = {
      // The login was attempted (and failed on the unconnected stream): its mark shows.
      {"127.0.0.1:" + std::to_string(closedPort()), "UDP Conn Open Tx      "},
      // No address to open anything to.
      {"no-such-host.invalid:49556", "Bad Server Address         "},
      {"127.0.0.1:99999", "Bad Server Address         "},
  };
  for (const Case& c : cases) {
    Preferences preferences;
    preferences.server = c.server;
    PilotSetup setup;
    setup.preferences = preferences;
    Pilot pilot(setup);
    pilot.chooseMenu("Toggle Plane List");
    pilot.chooseMenu("Control & Settings");
    pilot.sim().clickWidget(pilot.widget("Connect"));
    pilot.sim().runFrames(1);
    EXPECT_EQ(pilot.drawnTexts().at(0), c.statusLine) << c.server;
    EXPECT_TRUE(pilot.widgetVisible("Connect")) << c.server;
    EXPECT_FALSE(pilot.widgetVisible("Disconnect")) << c.server;
  }
}

TEST(Session, DialogConnectAndDisconnectSwapTheirButtons) {
  LoopbackServer server;
  Preferences preferences = connectingPreferences(server);
  preferences.connectAtStartup = 0;
  PilotSetup setup;
  setup.preferences = preferences;
  Pilot pilot(setup);
  pilot.chooseMenu("Control & Settings");
  EXPECT_TRUE(pilot.widgetVisible("Connect"));

  pilot.sim().clickWidget(pilot.widget("Connect"));
  EXPECT_FALSE(pilot.widgetVisible("Connect"));
  EXPECT_TRUE(pilot.widgetVisible("Disconnect"));
  EXPECT_NE(server.readStream().find("|Opening Connection|pilot1|"), std::string::npos);

  pilot.sim().clickWidget(pilot.widget("Disconnect"));
  EXPECT_TRUE(pilot.widgetVisible("Connect"));
  EXPECT_NE(server.readStream().find("|Closing Connection\n"), std::string::npos);
}

TEST(Session, IdentityReportEveryTenSecondsOnceConnected) {
  LoopbackServer server;
  Preferences preferences = connectingPreferences(server);
  preferences.flightMode = kCrewed;
  preferences.crewID = "Heavy1";
  preferences.cockpitPosition = kFlightEngineerSeat;
  PilotSetup setup;
  setup.preferences = preferences;
  Pilot pilot(setup);
  server.readStream();  // the login

  pilot.sim().runFor(9.9);
  EXPECT_EQ(server.readStream(), "");
  pilot.sim().runFor(0.2);
  const std::string report = server.readStream();
  const std::string aircraft =
      (pilot.folder() / pilot.sim().options().userAircraft).make_preferred().string();
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(
      report, parts,
      std::regex(R"((\d+)\|PLANE\|(.*)\n\1\|CALLSIGN\|N172SP\|\n\1\|CREWID\|Heavy1\|3\|\n)")))
      << report;
  EXPECT_EQ(parts[2], aircraft);

  pilot.sim().runFor(9.8);
  EXPECT_EQ(server.readStream(), "");
  pilot.sim().runFor(0.3);
  EXPECT_EQ(server.readStream(), report);
}

TEST(Session, ViewOnlyReportsOnlyItsCallsignAndFliesAsVoloc) {
  LoopbackServer server;
  PilotSetup setup;
  setup.preferences = connectingPreferences(server);
  setup.viewOnlyMarker = true;
  Pilot pilot(setup);
  server.readStream();
  pilot.sim().runFor(10.1);
  EXPECT_TRUE(std::regex_match(server.readStream(), std::regex(R"(\d+\|VOCALLSIGN\|N172SP\|\n)")));
  const auto datagrams = server.readDatagrams();
  ASSERT_FALSE(datagrams.empty());
  EXPECT_TRUE(std::regex_match(datagrams.back(), std::regex(R"(\d+\|VOLOC(\|[^|]*){42})")));
}

TEST(Session, ViewOnlyMarkerCountsFromTheNextEnableAndStaysOn) {
  LoopbackServer server;
  PilotSetup setup;
  setup.preferences = connectingPreferences(server);
  Pilot pilot(setup);
  const std::filesystem::path marker = pilot.folder() / "Resources/plugins/viewonly.txt";
  std::ofstream{marker};
  pilot.sim().runFor(10.1);
  EXPECT_NE(server.readStream().find("|CALLSIGN|"), std::string::npos);

  // Each disable closes the stream and each enable opens a new one; the server reads them in turn.
  pilot.sim().plugin()->disable();
  server.readStream();
  pilot.sim().plugin()->enable();
  server.readStream();
  std::filesystem::remove(marker);
  pilot.sim().plugin()->disable();
  server.readStream();
  pilot.sim().plugin()->enable();
  server.readStream();
  pilot.sim().runFor(10.1);
  EXPECT_NE(server.readStream().find("|VOCALLSIGN|"), std::string::npos);
}

// The report's values in wire order: the reference and element each one is read from.
struct ReportedValue {
  std::string name;
  int index;
};
std::vector<ReportedValue> reportedValues() {
  std::vector<ReportedValue> values;
  for (const char* name :
       {"sim/flightmodel/position/local_x", "sim/flightmodel/position/local_y",
        "sim/flightmodel/position/local_z", "sim/flightmodel/position/latitude",
        "sim/flightmodel/position/longitude", "sim/flightmodel/position/elevation",
        "sim/flightmodel/position/theta", "sim/flightmodel/position/phi",
        "sim/flightmodel/position/psi", "sim/flightmodel/controls/flaprat",
        "sim/flightmodel/controls/flap2rat", "sim/flightmodel/controls/sbrkrat",
        "sim/flightmodel/controls/slatrat", "sim/flightmodel/controls/swdi", "sim/joystick/FC_ptch",
        "sim/joystick/FC_roll", "sim/joystick/FC_hdng"}) {
    values.push_back({name, 0});
  }
  for (int gear = 0; gear < 10; ++gear)
    values.push_back({"sim/aircraft/parts/acf_gear_deploy", gear});
  for (const char* light : {"beacon_lights_on", "landing_lights_on", "strobe_lights_on",
                            "nav_lights_on", "taxi_light_on"}) {
    values.push_back({std::string("sim/cockpit/electrical/") + light, 0});
  }
  for (int engine = 0; engine < 8; ++engine)
    values.push_back({"sim/flightmodel/engine/ENGN_thro", engine});
  return values;
}

// The system's millisecond tick count, which the reports carry.
double tickCountMilliseconds() {
#ifdef _WIN32
  return GetTickCount();
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
#endif
}

// One report per receive pass, carrying the 42 values the aircraft had when it was drawn.
TEST(Session, PositionReportsFollowTheReceivePassWithTheAircraftsValues) {
  const std::vector<ReportedValue> expected = reportedValues();
  for (simhost::Renderer renderer : {simhost::Renderer::Modern, simhost::Renderer::Legacy}) {
    LoopbackServer server;
    PilotSetup setup;
    setup.preferences = connectingPreferences(server);
    setup.simulator.renderer = renderer;
    Pilot pilot(setup);
    simhost::Simulator& sim = pilot.sim();
    // Distinct values wherever the flight model leaves the cockpit alone, so that no two
    // values could trade places unseen.
    for (int i = 9; i < 40; ++i) {
      const ReportedValue& value = expected[static_cast<std::size_t>(i)];
      const bool light = i >= 27 && i < 32;
      if (value.name.find("joystick") == std::string::npos) {
        sim.data().set(value.name, light ? i - 26 : 0.01 * i, value.index);
      }
    }

    int reports = 0;
    for (int frame = 0; frame < 120; ++frame) {  // two simulated seconds
      const double before = tickCountMilliseconds();
      sim.runFrames(1);
      const double after = tickCountMilliseconds();
      for (const std::string& datagram : server.readDatagrams()) {
        ++reports;
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(datagram, parts, std::regex(R"(\d+\|LOC((\|[^|]*){42}))")))
            << datagram;
        std::vector<std::string> values;
        const std::string fields = parts[1];
        for (std::size_t at = 0; at != std::string::npos;) {
          const std::size_t next = fields.find('|', at + 1);
          values.push_back(fields.substr(at + 1, next == std::string::npos ? next : next - at - 1));
          at = next;
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
          EXPECT_EQ(std::stof(values[i]),
                    static_cast<float>(sim.data().get(expected[i].name, expected[i].index)))
              << "value " << i + 1 << ", " << expected[i].name;
        }
        for (std::size_t stamp : {40u, 41u}) {  // milliseconds since the system started
          const double value = std::stod(values[stamp]);
          EXPECT_GE(value, std::floor(before) * (1 - 1e-7) - 1) << values[stamp];
          EXPECT_LE(value, std::ceil(after) * (1 + 1e-7) + 1) << values[stamp];
        }
      }
    }
    // A receive pass every 0.03 s runs on every second frame at 60 frames a second.
    EXPECT_NEAR(reports, 60, 2) << (renderer == simhost::Renderer::Legacy ? "legacy" : "modern");
  }
}

}  // namespace
}  // namespace skyweave::testing
