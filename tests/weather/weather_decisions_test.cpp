// The router's decisions as pure functions of the packets and their times: no sockets, no clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "fault_schedule.h"
#include "ip_fixture.h"
#include "ip_packet.h"
#include "leg_impairment.h"
#include "weather_router.h"

namespace skyweave::weather {
namespace {

using testing::carriedChecksum;
using testing::ipPacket;
using testing::transportChecksum;

// Two UDP flows between the same ends that differ only in one port, so the jitter test can keep
// their orders apart by sourcePort.
const FlowKey flowA{protocolUdp, 1, 2, 1000, 2000};
const FlowKey flowB{protocolUdp, 1, 2, 1001, 2000};

// One letter per packet: '.' delivered, 'x' lost, 'd' duplicated, 'h' held back, 'D' both.
char fateLetter(const Decision& decision) {
  // Loss is checked first, so a lost decision's other fields never reach the letter.
  if (decision.lost) return 'x';
  if (decision.heldBack) return decision.duplicateAtMs ? 'D' : 'h';
  return decision.duplicateAtMs ? 'd' : '.';
}

TEST(LegDecisions, ASeedFixesEveryFateAndTime) {
  const Leg leg{.delayMs = 10,
                .lossPercent = 20,
                .duplicatePercent = 20,
                .reorderPercent = 20,
                .reorderHoldMs = 30};
  // Each call builds a fresh impairment, replaying the seed from its first draw; packets are 100
  // bytes, 5 ms apart, with no fault effects.
  const auto fates = [&](std::uint64_t seed) {
    LegImpairment impairment(leg, seed);
    std::string letters;
    for (int i = 0; i < 24; ++i) {
      const double arrivalMs = 5.0 * i;
      const Decision decision = impairment.decide(flowA, 100, arrivalMs, {});
      letters += fateLetter(decision);
      // A lost packet has no delivery time to check.
      if (decision.lost) continue;
      // Until when: the delay, plus the hold for a held packet; a duplicate leaves with its
      // original.
      EXPECT_DOUBLE_EQ(decision.deliverAtMs, arrivalMs + 10 + (decision.heldBack ? 30 : 0)) << i;
      if (decision.duplicateAtMs) {
        EXPECT_DOUBLE_EQ(*decision.duplicateAtMs, decision.deliverAtMs) << i;
      }
    }
    return letters;
  };
  // The same flight on every machine: the draws are our own, not the standard library's.
  EXPECT_EQ(fates(7), ".x.xd.....xh.....d.h.x..");
  // Under seed 7, packet 11 arrives at 55 ms and is held, so the check above wants it out at 55 +
  // 10 + 30 = 95 ms; packets 1, 3, 10 and 21 are lost.
  EXPECT_EQ(fates(7), fates(7));
  EXPECT_NE(fates(7), fates(8));
}

// Each knob alone, over many packets: the share it touches, and for loss the mean length of a run
// of lost packets, which tells bursty loss from random loss of the same share.
TEST(LegDecisions, KnobSharesAndLossBursts) {
  struct Case {
    const char* name;
    Leg leg;
    double lostPercent, duplicatedPercent, heldPercent, meanLossRun;
  };
  const Leg badWifi = profileNamed("bad-wifi").up;
  // Bursty loss enters a run at 1% and stays at 90%, so a run averages 1 / (1 − 0.9) = 10 packets
  // and 0.01 / (0.01 + 0.1) = 1/11 of packets are lost; random loss of that same share gives runs
  // of only 1 / (1 − 1/11) = 1.1.
  const Case cases[] = {
      {"random loss", Leg{.lossPercent = 10}, 10, 0, 0, 1 / 0.9},
      {"bursty loss", Leg{.burstEnterPercent = 1, .burstStayPercent = 90}, 100.0 / 11, 0, 0, 10},
      {"bad-wifi", badWifi, 100.0 / 76, 0, 0, 4.0 / 3},
      {"random loss as common as bursty", Leg{.lossPercent = 100.0 / 11}, 100.0 / 11, 0, 0, 1.1},
      {"duplication", Leg{.duplicatePercent = 10}, 0, 10, 0, 0},
      {"reordering", Leg{.reorderPercent = 10, .reorderHoldMs = 50}, 0, 0, 10, 0},
  };
  constexpr int packets = 200000;
  for (const Case& c : cases) {
    LegImpairment impairment(c.leg, 42);
    int lost = 0, duplicated = 0, held = 0, runs = 0;
    bool inRun = false;
    for (int i = 0; i < packets; ++i) {
      const Decision decision = impairment.decide(flowA, 100, i, {});
      lost += decision.lost;
      duplicated += decision.duplicateAtMs.has_value();
      held += decision.heldBack;
      // A run starts at each lost packet that comes first or follows a delivered one, so lost /
      // runs is the mean run length.
      runs += decision.lost && !inRun;
      inRun = decision.lost;
    }
    // Within a tenth of the expected value plus 0.05 points, so an expected 0% tolerates up to 100
    // of the 200000 packets.
    const auto near = [](double seen, double expected) {
      return std::abs(seen - expected) <= 0.1 * expected + 0.05;
    };
    EXPECT_PRED2(near, 100.0 * lost / packets, c.lostPercent) << c.name;
    EXPECT_PRED2(near, 100.0 * duplicated / packets, c.duplicatedPercent) << c.name;
    EXPECT_PRED2(near, 100.0 * held / packets, c.heldPercent) << c.name;
    // Without loss there are no runs, and lost / runs would divide by zero.
    if (lost > 0) {
      EXPECT_PRED2(near, static_cast<double>(lost) / runs, c.meanLossRun) << c.name;
    }
  }
}

TEST(LegDecisions, JitterNeverReordersAFlowOnlyTheReorderKnobDoes) {
  for (const JitterDistribution distribution :
       {JitterDistribution::uniform, JitterDistribution::normal}) {
    const Leg leg{.delayMs = 40,
                  .jitterMs = 15,
                  .jitter = distribution,
                  .reorderPercent = 5,
                  .reorderHoldMs = 60};
    LegImpairment impairment(leg, 3);
    std::map<std::uint16_t, double> lastInFlow;
    double lastAcrossFlows = 0;
    int flowOvertakes = 0, heldOvertaken = 0;
    std::vector<double> heldUntil;
    for (int i = 0; i < 5000; ++i) {
      // The flows alternate half a millisecond apart, far closer than the 15 ms jitter.
      const FlowKey& flow = i % 2 ? flowA : flowB;
      const Decision decision = impairment.decide(flow, 100, 0.5 * i, {});
      ASSERT_FALSE(decision.lost);
      // Held or not, no packet may leave sooner than the leg's least delay after its arrival.
      ASSERT_GE(decision.deliverAtMs - 0.5 * i, leg.minimumDelayMs());
      // A held packet is only remembered and kept out of the order checks, since it is meant to be
      // overtaken.
      if (decision.heldBack) {
        heldUntil.push_back(decision.deliverAtMs);
        continue;
      }
      // Packets not held back leave in their flow's order; a held one is overtaken by later ones.
      ASSERT_GE(decision.deliverAtMs, lastInFlow[flow.sourcePort]) << i;
      lastInFlow[flow.sourcePort] = decision.deliverAtMs;
      // Given the in-flow check above, a packet leaving before one already decided can only be
      // passing the other flow.
      flowOvertakes += decision.deliverAtMs < lastAcrossFlows;
      lastAcrossFlows = std::max(lastAcrossFlows, decision.deliverAtMs);
      // Counts each packet that leaves while some held packet is still waiting, that is, one that
      // overtakes it.
      heldOvertaken += std::count_if(heldUntil.begin(), heldUntil.end(),
                                     [&](double t) { return t > decision.deliverAtMs; }) > 0;
      std::erase_if(heldUntil, [&](double t) { return t <= decision.deliverAtMs; });
    }
    // The jitter is real: between flows, packets do pass each other.
    EXPECT_GT(flowOvertakes, 100);
    EXPECT_GT(heldOvertaken, 50);
  }
}

// The knobs that need no draws, packet by packet: the bottleneck's queue and the radio's slots.
TEST(LegDecisions, BottleneckQueueAndSlots) {
  struct Arrival {
    double atMs;
    double deliverAtMs;  // negative: lost
  };
  struct Case {
    const char* name;
    Leg leg;
    std::vector<Arrival> arrivals;
  };
  // 80 kbit/s sends a 100-byte packet in 10 ms; four may wait, the fifth at once is dropped.
  const Leg bottleneck{.rateKbitPerSecond = 80, .queuePackets = 4};
  // 80 kbit/s is 10 bytes per ms; in the queue case the arrival at 25 waits behind the packet
  // leaving at 40 and leaves at 50, and the one at 100 finds the link idle, so 110.
  const Case cases[] = {
      {"queue", bottleneck, {{0, 10}, {0, 20}, {0, 30}, {0, 40}, {0, -1}, {25, 50}, {100, 110}}},
      {"queue and delay",
       Leg{.delayMs = 5, .rateKbitPerSecond = 80, .queuePackets = 1},
       {{0, 15}, {1, -1}, {10, 25}}},
      {"slots",
       Leg{.delayMs = 3, .slotMs = 10},
       {{0, 10}, {4, 10}, {7, 10}, {8, 20}, {17, 20}, {17.5, 30}}},
  };
  // With a queue of one, the packet at 1 ms is dropped, and the 5 ms delay follows the sending: 10
  // + 5 = 15, 20 + 5 = 25. Slots round arrival plus delay up to the next multiple of 10 ms: 7 + 3
  // = 10 stays at 10, 8 + 3 = 11 goes to 20, 17.5 + 3 = 20.5 to 30.
  for (const Case& c : cases) {
    LegImpairment impairment(c.leg, 1);
    for (const Arrival& arrival : c.arrivals) {
      const Decision decision = impairment.decide(flowA, 100, arrival.atMs, {});
      if (arrival.deliverAtMs < 0) {
        EXPECT_TRUE(decision.lost) << c.name << " at " << arrival.atMs;
      } else {
        EXPECT_FALSE(decision.lost) << c.name << " at " << arrival.atMs;
        EXPECT_DOUBLE_EQ(decision.deliverAtMs, arrival.deliverAtMs)
            << c.name << " at " << arrival.atMs;
      }
    }
  }
}

TEST(FaultSchedule, EachFaultActsOnlyInItsWindow) {
  const std::vector<Fault> faults = {
      {.atSeconds = 1, .seconds = 1, .kind = Fault::Kind::blackout},
      {.atSeconds = 1.5, .seconds = 1, .kind = Fault::Kind::lossBurst, .percent = 30},
      {.atSeconds = 3, .seconds = 1, .kind = Fault::Kind::reorder, .percent = 20, .holdMs = 80},
      {.atSeconds = 3.5, .seconds = 0.2, .kind = Fault::Kind::duplicate, .percent = 50},
      {.atSeconds = 0, .kind = Fault::Kind::natRemap},
  };
  struct Case {
    double atMs;
    bool blackout;
    double lossPercent, reorderPercent, duplicatePercent;
  };
  // Windows include their start and exclude their end: 1000 is blacked out but 2000 is not, while
  // the loss burst (1500 to 2500) still is; the duplicate fault covers 3600 but not 3700, and the
  // reorder fault ends at 4000.
  const Case cases[] = {{0, false, 0, 0, 0},      {999, false, 0, 0, 0},   {1000, true, 0, 0, 0},
                        {1600, true, 30, 0, 0},   {2000, false, 30, 0, 0}, {2500, false, 0, 0, 0},
                        {3600, false, 0, 20, 50}, {3700, false, 0, 20, 0}, {4000, false, 0, 0, 0}};
  for (const Case& c : cases) {
    const FaultEffects effects = faultEffectsAt(faults, c.atMs);
    EXPECT_EQ(effects.blackout, c.blackout) << c.atMs;
    EXPECT_EQ(effects.lossPercent, c.lossPercent) << c.atMs;
    EXPECT_EQ(effects.reorderPercent, c.reorderPercent) << c.atMs;
    // The hold is reported only while a reorder fault is in force.
    EXPECT_EQ(effects.reorderHoldMs, c.reorderPercent > 0 ? 80 : 0) << c.atMs;
    EXPECT_EQ(effects.duplicatePercent, c.duplicatePercent) << c.atMs;
  }
}

TEST(NatRewrite, PortChangesAndChecksumStaysRight) {
  // Seven bytes, an odd count, so the checksum's zero padding of the last byte is exercised.
  const std::uint8_t odd[] = {1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> packet;
    bool source;
    bool rewritten;
  };
  auto withoutChecksum = ipPacket(protocolUdp, 0x0ad50002, 40000, 0x0ad50001, 49556, odd);
  // Bytes 26 and 27 are the UDP checksum field; zero there means the sender sent none.
  withoutChecksum[26] = withoutChecksum[27] = 0;
  // The truncated packet's 24 bytes hold the IP header and the UDP ports but not length or
  // checksum; it and the TCP packet must come back untouched.
  Case cases[] = {
      {"udp source", ipPacket(protocolUdp, 0x0ad50002, 40000, 0x0ad50001, 49556, odd), true, true},
      {"udp destination", ipPacket(protocolUdp, 0x0ad50001, 49556, 0x0ad50002, 61000, odd), false,
       true},
      {"udp without a checksum", withoutChecksum, true, true},
      {"tcp", ipPacket(protocolTcp, 0x0ad50002, 40000, 0x0ad50001, 49556), true, false},
      {"truncated udp",
       std::vector<std::uint8_t>(withoutChecksum.begin(), withoutChecksum.begin() + 24), true,
       false},
  };
  for (Case& c : cases) {
    const auto before = c.packet;
    // Returns whether the port was rewritten to 0xfedc, on the source side when source is true,
    // else on the destination side.
    EXPECT_EQ(rewriteUdpPort(c.packet, c.source, 0xfedc), c.rewritten) << c.name;
    if (!c.rewritten) {
      EXPECT_EQ(c.packet, before) << c.name;
      continue;
    }
    const auto flow = readIpv4(c.packet);
    ASSERT_TRUE(flow) << c.name;
    EXPECT_EQ(c.source ? flow->sourcePort : flow->destinationPort, 0xfedc) << c.name;
    // A packet sent without a checksum keeps none; any other must carry one matching a fresh
    // computation.
    if (carriedChecksum(before) == 0) {
      EXPECT_EQ(carriedChecksum(c.packet), 0) << c.name;
    } else {
      EXPECT_EQ(carriedChecksum(c.packet), transportChecksum(c.packet)) << c.name;
    }
  }
}

// Host-order addresses, which ipPacket writes in network order; each belongs to one host of
// threeHosts.
constexpr std::uint32_t relaysAddress = 0x0ad50001;
constexpr std::uint32_t pilotAddress = 0x0ad50002;
constexpr std::uint32_t otherAddress = 0x0ad50003;

// Hosts are numbered by place: 0 relays on the lan profile, 1 pilot with the given up leg, 2 other
// with the given down leg; their remaining legs are default Legs.
std::vector<RouterHost> threeHosts(const Leg& pilotUp, const Leg& otherDown) {
  return {{"relays", profileNamed("lan"), relaysAddress},
          {"pilot", Profile{"p", pilotUp, Leg{}}, pilotAddress},
          {"other", Profile{"o", Leg{}, otherDown}, otherAddress}};
}

TEST(WeatherRouterTest, APacketPassesTheSendersUpLegThenTheReceiversDownLeg) {
  // A packet from pilot to other takes the pilot's 10 ms up leg, then other's 20 ms down leg, so
  // it is due at 30.
  WeatherRouter router(threeHosts(Leg{.delayMs = 10}, Leg{.delayMs = 20}), 1, {});
  router.arrive(1, ipPacket(protocolUdp, pilotAddress, 5000, otherAddress, 6000), 0);
  // As the counters below show, an address owned by no host yields no output and counts neither as
  // forwarded nor as lost on the pilot's up leg.
  router.arrive(1, ipPacket(protocolUdp, pilotAddress, 5000, 0x0ad50063, 6000), 0);  // no such host
  EXPECT_TRUE(router.due(29.9).empty());
  EXPECT_EQ(router.nextDueMs(), 30);
  const auto out = router.due(30);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].toHost, 2u);
  EXPECT_EQ(router.counters(1).up.forwarded, 1u);
  EXPECT_EQ(router.counters(1).up.lost, 0u);
  EXPECT_EQ(router.counters(2).down.forwarded, 1u);
  EXPECT_FALSE(router.nextDueMs());
}

TEST(WeatherRouterTest, BlackoutLosesBothDirectionsOnlyInItsWindow) {
  WeatherRouter router(
      threeHosts(Leg{}, Leg{}), 1,
      {{.atSeconds = 1, .seconds = 1, .kind = Fault::Kind::blackout, .host = "pilot"}});
  std::string delivered;
  // One exchange before, one inside and one after the blackout; due(atMs) collects both packets at
  // once, since neither way adds delay.
  for (const double atMs : {500.0, 1500.0, 2500.0}) {
    router.arrive(1, ipPacket(protocolUdp, pilotAddress, 5000, relaysAddress, 49556), atMs);
    router.arrive(0, ipPacket(protocolUdp, relaysAddress, 49556, pilotAddress, 5000), atMs);
    for (const Outgoing& out : router.due(atMs)) delivered += out.toHost == 0 ? "r" : "p";
    delivered += '|';
  }
  // r marks a packet delivered to relays and p one to pilot; the middle exchange delivers nothing.
  EXPECT_EQ(delivered, "rp||rp|");
  EXPECT_EQ(router.counters(1).up.lost, 1u);
  EXPECT_EQ(router.counters(1).down.lost, 1u);
  // Both losses are charged to the pilot's legs, none to the up leg of relays, which sent one of
  // them.
  EXPECT_EQ(router.counters(0).up.lost, 0u);
}

TEST(WeatherRouterTest, NatRemapGivesUdpANewPortAndLeavesTcpAlone) {
  WeatherRouter router(threeHosts(Leg{}, Leg{}), 1,
                       {{.atSeconds = 1, .kind = Fault::Kind::natRemap, .host = "pilot"}});
  // Sends one packet and reads the flow of what came out at the same time, empty when the router
  // dropped it.
  const auto send = [&](std::size_t from, std::vector<std::uint8_t> packet, double atMs) {
    router.arrive(from, std::move(packet), atMs);
    auto out = router.due(atMs);
    return out.empty() ? std::optional<FlowKey>() : readIpv4(out.at(0).packet);
  };
  const auto checksumRight = [&](std::size_t from, std::vector<std::uint8_t> packet, double atMs) {
    router.arrive(from, std::move(packet), atMs);
    auto out = router.due(atMs);
    return !out.empty() && carriedChecksum(out[0].packet) == transportChecksum(out[0].packet);
  };
  // Before the remap the NAT keeps the port.
  EXPECT_EQ(
      send(1, ipPacket(protocolUdp, pilotAddress, 5000, relaysAddress, 49556), 500)->sourcePort,
      5000);
  EXPECT_EQ(send(0, ipPacket(protocolUdp, relaysAddress, 49556, pilotAddress, 5000), 600)
                ->destinationPort,
            5000);
  // After it, the UDP flow leaves from a new port, and answers to that port come back to the old
  // one.
  const std::uint16_t outside =
      send(1, ipPacket(protocolUdp, pilotAddress, 5000, relaysAddress, 49556), 1500)->sourcePort;
  EXPECT_NE(outside, 5000);
  // Later packets of the same flow reuse the new port instead of getting another.
  EXPECT_EQ(
      send(1, ipPacket(protocolUdp, pilotAddress, 5000, relaysAddress, 49556), 1600)->sourcePort,
      outside);
  EXPECT_EQ(send(0, ipPacket(protocolUdp, relaysAddress, 49556, pilotAddress, outside), 1700)
                ->destinationPort,
            5000);
  EXPECT_TRUE(checksumRight(1,
                            ipPacket(protocolUdp, pilotAddress, 5000, relaysAddress, 49556,
                                     std::vector<std::uint8_t>{9, 8, 7}),
                            1800));
  EXPECT_TRUE(checksumRight(0,
                            ipPacket(protocolUdp, relaysAddress, 49556, pilotAddress, outside,
                                     std::vector<std::uint8_t>{1, 2, 3}),
                            1800));
  // The old port leads nowhere now.
  EXPECT_FALSE(send(0, ipPacket(protocolUdp, relaysAddress, 49556, pilotAddress, 5000), 1900));
  // The dropped answer to the old port counts as a loss on the pilot's down leg, its only one.
  EXPECT_EQ(router.counters(1).down.lost, 1u);
  // A TCP connection keeps its port.
  EXPECT_EQ(
      send(1, ipPacket(protocolTcp, pilotAddress, 5000, relaysAddress, 49556), 2000)->sourcePort,
      5000);
  EXPECT_EQ(send(0, ipPacket(protocolTcp, relaysAddress, 49556, pilotAddress, 5000), 2100)
                ->destinationPort,
            5000);
}

TEST(WeatherRouterTest, AFaultForAnUnknownHostIsRefused) {
  // A fault naming a host that is none of the three is refused when the router is built.
  EXPECT_THROW(WeatherRouter(threeHosts(Leg{}, Leg{}), 1,
                             {{.kind = Fault::Kind::blackout, .host = "nobody"}}),
               std::invalid_argument);
}

TEST(Profiles, NamedProfilesAndTheirLeastDelays) {
  EXPECT_EQ(profileNames(), (std::vector<std::string>{"lan", "home", "regional-p95",
                                                      "international", "bad-wifi", "stress"}));
  EXPECT_EQ(profileNamed("home").up.minimumDelayMs(), 10);
  EXPECT_EQ(profileNamed("lan").down.minimumDelayMs(), 0);
  try {
    profileNamed("moon");
    FAIL() << "an unknown profile was accepted";
  } catch (const std::invalid_argument& error) {
    // The message for an unknown name lists the known ones, and regional-p95 stands for them here.
    EXPECT_NE(std::string(error.what()).find("regional-p95"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace skyweave::weather
