// Position records with sample fields: the slot is handed to the frame's pass, which writes it
// on every frame; records without them, or with the sender's stamps where the fields would be,
// or a pilot with motionSmoothing=0, keep the slot written as each datagram arrives.
#include <gtest/gtest.h>

#include <cmath>

#include "connected_pilot.h"

namespace skyweave::testing {
namespace {

const std::string kSlotX = "sim/multiplayer/position/plane3_x";

int writesOf(simhost::Simulator& sim, const std::string& name) {
  int count = 0;
  for (const simhost::DataWrite& write : sim.data().writes()) count += write.name == name;
  return count;
}

TEST(FramePlacement, SampleFieldsHandTheSlotToTheFramesPass) {
  struct Case {
    const char* tail;
    int motionSmoothing;
    bool everyFrame;
  };
  const Case cases[] = {
      {"sw|7|40|", 1, true},
      {"", 1, false},
      {"604800000|604800064|", 1, false},  // a relay passing the sender's stamps on
      {"sw|7|40|", 0, false},
  };
  for (const Case& c : cases) {
    Preferences preferences;
    preferences.motionSmoothing = c.motionSmoothing;
    ConnectedPilot link(preferences);
    const simhost::TangentPlane& frame = link.sim().localFrame().plane();
    const simhost::Geodetic place{47.61, -122.3, 950};
    const simhost::LocalPoint sent = frame.toLocal(place);
    link.deliverDatagram(positionRecord(3, positionFields(place, frame)) + c.tail);
    EXPECT_NEAR(link.get(kSlotX), sent.x, 0.5) << c.tail;
    EXPECT_NEAR(link.get("sim/multiplayer/position/plane3_z"), sent.z, 0.5) << c.tail;

    link.sim().data().clearWrites();
    link.sim().runFrames(10);
    EXPECT_EQ(writesOf(link.sim(), kSlotX), c.everyFrame ? 10 : 0) << c.tail;

    // A record the relay sent before the last one changes nothing.
    if (c.everyFrame) {
      link.deliverDatagram(positionRecord(3, positionFields({47.7, -122.3, 950}, frame)) +
                           "sw|6|40|");
      EXPECT_NEAR(link.get(kSlotX), sent.x, 0.5);
    }
  }
}

}  // namespace
}  // namespace skyweave::testing
