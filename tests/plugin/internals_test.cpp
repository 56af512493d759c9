// The plug-in's functions called directly inside a stand-in simulator, where a test needs to
// reach what the screen and the sockets do not show: the slots' bindings, the co-pilot view,
// and the session's own state around opening and closing.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/time.h>

#include <csignal>
#endif

#include <asio.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "aircraft/copilot_view.h"
#include "aircraft/plane_slot.h"
#include "link/connection.h"
#include "shell/session_state.h"
#include "simhost/simulator.h"
#include "support/loopback_server.h"
#include "support/temporary_folder.h"
#include "wire/login_digest.h"

namespace skyweave {
namespace {

using testing::LoopbackServer;

class PluginCode : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256], signature[256], description[256];
    XPluginStart(name, signature, description);
    preferences = Preferences{};
  }
  void TearDown() override {
    disconnectFromServer();
    XPluginStop();
    EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().entries().front();
  }
  testing::TemporaryFolder pilotFolder;  // outlives the simulator working in it
  simhost::Simulator sim{{.folder = pilotFolder.path()}};
};

TEST_F(PluginCode, SlotsBindTheirReferencesByIndex) {
  struct Case {
    int slot;
    XPLMDataRef PlaneSlot::*handle;
    const char* name;  // null: the slot has no such reference
  };
  const Case cases[] = {
      {0, &PlaneSlot::xRef, "sim/flightmodel/position/local_x"},
      {0, &PlaneSlot::taxiLightRef, "sim/cockpit/electrical/taxi_light_on"},
      {0, &PlaneSlot::throttleRef, "sim/flightmodel/engine/ENGN_thro_use"},
      {0, &PlaneSlot::latitudeRef, nullptr},
      {0, &PlaneSlot::elevationRef, nullptr},
      {0, &PlaneSlot::spoilerRatioRef, nullptr},  // the simulator has no lspdef
      {1, &PlaneSlot::slatRatioRef, "sim/multiplayer/position/plane1_slat_ratio"},
      // Found by the simulator's own spelling.
      {2, &PlaneSlot::slatRatioRef, "sim/multiplayer/position/plane2_sla1_ratio"},
      {19, &PlaneSlot::slatRatioRef, "sim/multiplayer/position/plane19_sla1_ratio"},
      {1, &PlaneSlot::xRef, "sim/multiplayer/position/plane1_x"},
      {1, &PlaneSlot::yokeYawRef, "sim/multiplayer/position/plane1_yolk_yaw"},
      {19, &PlaneSlot::taxiLightRef, "sim/multiplayer/position/plane19_taxi_light_on"},
      {19, &PlaneSlot::latitudeRef, "sim/multiplayer/position/plane19_lat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planes[c.slot].id, c.slot);
    EXPECT_EQ(planes[c.slot].*c.handle, c.name ? sim.data().find(c.name) : nullptr)
        << "slot " << c.slot << " " << (c.name ? c.name : "(none)");
  }
  // The references only the user's aircraft has.
  for (int slot = 1; slot < 20; ++slot) {
    for (auto handle :
         {&PlaneSlot::cockpitFlapRatioRef, &PlaneSlot::pitchRatioRef, &PlaneSlot::rollRatioRef,
          &PlaneSlot::headingRatioRef, &PlaneSlot::throttleLeverRef}) {
      EXPECT_EQ(planes[slot].*handle, nullptr) << slot;
    }
  }
}

TEST_F(PluginCode, UserAircraftSlotAlsoMovesTheControlsAndLevers) {
  PlaneSlot& user = planes[0];
  user.yokePitch = 0.25f;
  user.flapRatio = 0.5f;
  for (int engine = 0; engine < 8; ++engine) user.throttle[engine] = 0.1f * engine;
  sim.data().clearWrites();
  user.writeToHost();

  std::vector<std::string> names;
  for (const simhost::DataWrite& write : sim.data().writes()) names.push_back(write.name);
  const std::vector<std::string> expected = {"sim/flightmodel/position/local_x",
                                             "sim/flightmodel/position/local_y",
                                             "sim/flightmodel/position/local_z",
                                             "sim/flightmodel/position/theta",
                                             "sim/flightmodel/position/phi",
                                             "sim/flightmodel/position/psi",
                                             "sim/flightmodel/controls/flaprat",
                                             "sim/flightmodel/controls/flap2rat",
                                             "sim/flightmodel/controls/sbrkrat",
                                             "sim/flightmodel/controls/slatrat",
                                             "sim/flightmodel/controls/swdi",
                                             "sim/joystick/yolk_pitch_ratio",
                                             "sim/joystick/yolk_roll_ratio",
                                             "sim/joystick/yolk_heading_ratio",
                                             "sim/flightmodel2/controls/pitch_ratio",
                                             "sim/flightmodel2/controls/roll_ratio",
                                             "sim/flightmodel2/controls/heading_ratio",
                                             "sim/cockpit2/controls/flap_ratio",
                                             "sim/flightmodel/engine/ENGN_thro",
                                             "sim/aircraft/parts/acf_gear_deploy",
                                             "sim/flightmodel/engine/ENGN_thro_use",
                                             "sim/cockpit/electrical/beacon_lights_on",
                                             "sim/cockpit/electrical/landing_lights_on",
                                             "sim/cockpit/electrical/nav_lights_on",
                                             "sim/cockpit/electrical/strobe_lights_on",
                                             "sim/cockpit/electrical/taxi_light_on"};
  EXPECT_EQ(names, expected);
  // Read-only in today's simulator, which draws the controls from its own flight model.
  EXPECT_EQ(sim.data().at("sim/flightmodel2/controls/pitch_ratio").pluginWritten[0], 0.25);
  EXPECT_EQ(sim.data().get("sim/cockpit2/controls/flap_ratio"), 0.5);
  EXPECT_EQ(sim.data().getArray("sim/flightmodel/engine/ENGN_thro"),
            sim.data().getArray("sim/flightmodel/engine/ENGN_thro_use"));
  EXPECT_FLOAT_EQ(sim.data().get("sim/flightmodel/engine/ENGN_thro", 7), 0.7f);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().entries().front();
}

TEST_F(PluginCode, CoPilotViewMirrorsALeftHeadOffsetOnAViewChange) {
  const char* viewType = "sim/graphics/view/view_type";
  const char* headX = "sim/graphics/view/pilots_head_x";
  struct Step {
    int seat, view;
    float headBefore, headAfter;
  };
  // One sequence: the first call after load counts as a change unless the view type is 0.
  const Step steps[] = {
      {1, 0, -0.5f, -0.5f},     // view type 0, as at load: no change seen
      {1, 1000, -0.5f, 0.5f},   // changed: mirrored
      {1, 1000, -0.5f, -0.5f},  // no change: left alone
      {1, 1017, 0.3f, 0.3f},    // changed, but already on the right
      {0, 1018, -0.5f, -0.5f},  // the pilot's seat: never touched, the view still followed
      {1, 1018, -0.5f, -0.5f},  // seat switched, no view change yet
      {1, 1000, 0.0f, 0.0f},    // zero is left alone
  };
  for (const Step& step : steps) {
    preferences.cockpitPosition = step.seat;
    sim.data().set(viewType, step.view);
    sim.data().set(headX, step.headBefore);
    adjustCopilotView();
    EXPECT_FLOAT_EQ(sim.data().get(headX), step.headAfter)
        << "seat " << step.seat << " view " << step.view;
  }
}

TEST_F(PluginCode, OpeningTwiceAndClosingTwiceSendOneLoginAndOneClosing) {
  LoopbackServer server;
  preferences.server = server.setting();
  preferences.userID = "u";
  preferences.password = "p";
  clientId = 417;
  EXPECT_EQ(connectToServer(), 1);
  const Socket stream = tcpSocket;
  EXPECT_EQ(connectToServer(), 1);
  EXPECT_EQ(tcpSocket, stream);
  EXPECT_EQ(server.readStream(), "417|Opening Connection|u|" + loginDigest(417, "u", "p") + "|\n");

  EXPECT_EQ(disconnectFromServer(), 1);
  EXPECT_EQ(disconnectFromServer(), 1);
  EXPECT_EQ(server.readStream(), "417|Closing Connection\n");
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(tcpSocket, kNoSocket);
  EXPECT_EQ(udpSocket, kNoSocket);
  const sockaddr_in zero{};
  EXPECT_EQ(std::memcmp(&serverAddress, &zero, sizeof zero), 0);
}

TEST_F(PluginCode, ClosingHandsTheOverrideBackEvenWithoutASession) {
  const char* overrideRef = "sim/operation/override/override_planepath";
  sim.data().set(overrideRef, 1);
  planePathOverridden = 1;
  EXPECT_EQ(disconnectFromServer(), 1);
  EXPECT_EQ(planePathOverridden, 0);
  EXPECT_EQ(sim.data().get(overrideRef), 0);
}

// The files, sockets and other handles the process holds open.
std::size_t openHandles() {
#ifdef _WIN32
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
#else
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
#endif
}

TEST_F(PluginCode, AFailedOpeningReleasesItsSockets) {
  int port = 0;
  {
    LoopbackServer gone;
    port = gone.port();
  }
  preferences.server = "127.0.0.1:" + std::to_string(port);
  statusText = "Network Traffic:";
  const std::size_t before = openHandles();
  EXPECT_EQ(connectToServer(), 0);
  EXPECT_EQ(statusText, "UDP Conn Open");  // refused is not one of the reported conditions
  EXPECT_EQ(tcpTxMark, "Tx");
  EXPECT_EQ(tcpSocket, kNoSocket);
  EXPECT_EQ(udpSocket, kNoSocket);
  EXPECT_EQ(openHandles(), before);
}

// A listener whose backlog is full leaves a connect waiting until the system gives up, which
// takes minutes; the plug-in gives up after its own bound and counts it as a failed opening. A
// signal that arrives meanwhile (where there are signals) does not cut the wait short.
TEST_F(PluginCode, ConnectGivesUpAtItsBoundAndNotAtASignal) {
  using asio::ip::tcp;
  asio::io_context io;
  tcp::acceptor listener(io, tcp::v4());
  listener.bind({asio::ip::address_v4::loopback(), 0});
  listener.listen(0);
  const tcp::endpoint address = listener.local_endpoint();
  // Connects begun and left waiting (the context never runs), filling the backlog.
  std::vector<tcp::socket> waiting;
  for (int i = 0; i < 8; ++i) {
    waiting.emplace_back(io).async_connect(address, [](const asio::error_code&) {});
  }

  preferences.server = "127.0.0.1:" + std::to_string(address.port());
#ifndef _WIN32
  struct sigaction ignore {};
  ignore.sa_handler = [](int) {};  // no SA_RESTART: the wait sees EINTR
  struct sigaction previous {};
  sigaction(SIGALRM, &ignore, &previous);
  itimerval soon{};
  soon.it_value.tv_usec = 100000;
  setitimer(ITIMER_REAL, &soon, nullptr);
#endif
  const auto start = std::chrono::steady_clock::now();
  const int result = connectToServer();
  const auto waited = std::chrono::steady_clock::now() - start;
#ifndef _WIN32
  sigaction(SIGALRM, &previous, nullptr);
#endif
  if (result == 1) GTEST_SKIP() << "this system completed the connection despite the full backlog";
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(tcpSocket, kNoSocket);
  EXPECT_GE(waited, std::chrono::milliseconds(kOpeningTimeoutMilliseconds - 50));
}

// The closing message reaches the server even when the server's own data is still unread: the
// stream is shut down and closed cleanly, never reset (a reset may discard the message).
TEST_F(PluginCode, ClosingWithUnreadDataEndsTheStreamCleanly) {
  LoopbackServer server;
  preferences.server = server.setting();
  clientId = 99;
  ASSERT_EQ(connectToServer(), 1);
  server.readStream();
  server.sendStream(std::string(100000, 'x'));
  disconnectFromServer();
  EXPECT_EQ(server.readStream(), "99|Closing Connection\n");
  EXPECT_TRUE(server.streamClosed());
  EXPECT_FALSE(server.streamReset());
}

}  // namespace
}  // namespace skyweave
