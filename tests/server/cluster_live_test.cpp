// Two real relays joined through a real nats-server on loopback, with small clients on each:
// pilots see each other across relays as on one, and the cluster survives a relay's death,
// NATS going away, and strangers publishing on NATS.
#include <gtest/gtest.h>
#include <nats/nats.h>

#include <functional>
#include <memory>

#include "cluster_messages.h"
#include "cluster_seal.h"
#include "cube_grid.h"
#include "nats_process.h"
#include "server_process.h"
#include "slot_choice.h"
#include "support/temporary_folder.h"
#include "test_pilot.h"
#include "wire/client_messages.h"

namespace skyweave::server::testing {
namespace {

constexpr std::string_view kClusterKey = "a key of this test's cluster, 32 bytes and more";

// The cluster key in a file only its owner may read, for the whole run.
const std::string& clusterKeyFile() {
  static const skyweave::testing::TemporaryFolder folder;
  static const std::string path =
      folder.write("cluster.key", std::string(kClusterKey) + "\n", 0600).string();
  return path;
}

// A stranger on NATS; it may hold a key, the cluster's or another.
struct Stranger {
  explicit Stranger(const NatsProcess& nats) {
    EXPECT_EQ(natsConnection_ConnectTo(&connection, nats.url().c_str()), NATS_OK);
  }
  ~Stranger() { natsConnection_Destroy(connection); }
  void publish(const std::string& subject, const std::string& payload) {
    EXPECT_EQ(natsConnection_Publish(connection, subject.c_str(), payload.data(),
                                     static_cast<int>(payload.size())),
              NATS_OK);
    natsConnection_Flush(connection);
  }
  natsConnection* connection = nullptr;
};

std::uint64_t unixMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

std::vector<std::string> clusterOptions(const NatsProcess& nats) {
  return {"--cluster", nats.url(), "--cluster-key", clusterKeyFile()};
}

std::vector<std::string> relayOptions(const NatsProcess& nats, const std::string& name,
                                      std::vector<std::string> extra = {}) {
  std::vector<std::string> options = clusterOptions(nats);
  options.insert(options.end(),
                 {"--relay-name", name, "--slot-interval", "0.05", "--stats-interval", "0.2"});
  options.insert(options.end(), extra.begin(), extra.end());
  return options;
}

// Two relays, east and west, that have heard each other.
struct TwoRelays {
  explicit TwoRelays(std::vector<std::string> extra = {})
      : east(std::make_unique<ServerProcess>(relayOptions(nats, "east", extra))),
        west(std::make_unique<ServerProcess>(relayOptions(nats, "west", extra))) {
    EXPECT_TRUE(east->waitForLog("relay west joined"));
    EXPECT_TRUE(west->waitForLog("relay east joined"));
  }
  NatsProcess nats;
  std::unique_ptr<ServerProcess> east, west;
};

struct Flying {
  TestPilot* pilot;
  float latitude, longitude;
};

// Every flying pilot reports its place every 40 ms, as a plug-in does (more often), and every
// pilot reads what came, until until() holds or the timeout passes.
bool flyUntil(const std::vector<Flying>& flying, const std::vector<TestPilot*>& readers,
              const std::function<bool()>& until,
              std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!until()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    for (const Flying& f : flying) f.pilot->report(f.latitude, f.longitude);
    for (TestPilot* reader : readers)
      reader->settle(std::chrono::milliseconds(40) / readers.size());
  }
  return true;
}

std::unique_ptr<TestPilot> pilotOn(ServerProcess& relay, int clientId, std::string callsign,
                                   std::string crew = "", int seat = 0,
                                   std::string_view user = "pilot") {
  auto pilot = std::make_unique<TestPilot>(relay.port(), clientId);
  pilot->login(user, "secret");
  EXPECT_TRUE(relay.waitForLog("login client " + std::to_string(clientId) + " user"));
  pilot->identify(callsign, "C:\\Sim\\Aircraft\\Test\\" + callsign + ".acf", crew, seat);
  return pilot;
}

// ALPHA on east and BRAVO on west, near each other, flying until ALPHA shows BRAVO.
struct AlphaAndBravo {
  explicit AlphaAndBravo(TwoRelays& cluster)
      : alpha(pilotOn(*cluster.east, 101, "ALPHA")), bravo(pilotOn(*cluster.west, 201, "BRAVO")) {
    EXPECT_TRUE(flyUntil(flying(), {alpha.get(), bravo.get()},
                         [&] { return alpha->slotOf("BRAVO") != 0; }));
  }
  std::vector<Flying> flying() const {
    return {{alpha.get(), 47.0f, 8.0f}, {bravo.get(), bravoLatitude, 8.1f}};
  }
  std::unique_ptr<TestPilot> alpha, bravo;
  float bravoLatitude = 47.1f;
};

std::string lastPayload(const TestPilot& pilot, int slot, char type) {
  std::string payload;
  for (const ReceivedRecord& record : pilot.recordsFor(slot)) {
    if (record.type == type) payload = record.payload;
  }
  return payload;
}

TEST(ClusterLive, PilotsOnTwoRelaysSeeEachOtherAsOnOne) {
  TwoRelays cluster;
  auto alpha = pilotOn(*cluster.east, 101, "ALPHA");
  auto heavy = pilotOn(*cluster.east, 102, "HEAVY", "HVY", 0);
  auto watcher = std::make_unique<TestPilot>(cluster.east->port(), 103);
  watcher->login();
  ASSERT_TRUE(cluster.east->waitForLog("login client 103 user"));
  watcher->identifyAsObserver("WATCHER");
  // A plug-in built elsewhere may draw its number up to 2^31-1.
  auto bravo = pilotOn(*cluster.west, 2147483647, "BRAVO");
  auto firstOfficer = pilotOn(*cluster.west, 202, "HVY-FO", "HVY", 1);
  auto faraway = pilotOn(*cluster.west, 203, "FARAWAY");
  const std::vector<Flying> flying = {
      {alpha.get(), 47.0f, 8.0f},        {heavy.get(), 47.2f, 8.2f},
      {watcher.get(), 47.05f, 8.05f},    {bravo.get(), 47.1f, 8.1f},
      {firstOfficer.get(), 47.2f, 8.2f}, {faraway.get(), -33.9f, 151.2f}};
  const std::vector<TestPilot*> readers = {alpha.get(), watcher.get(), bravo.get(),
                                           firstOfficer.get()};
  ASSERT_TRUE(flyUntil(flying, readers, [&] {
    return alpha->slotOf("BRAVO") && bravo->slotOf("ALPHA") && bravo->slotOf("HEAVY") &&
           firstOfficer->slotOf("HEAVY") && watcher->slotOf("BRAVO");
  }));
  // The records a receiver gets for a pilot on the other relay are those of a local one.
  const int slot = alpha->slotOf("BRAVO");
  EXPECT_EQ(lastPayload(*alpha, slot, kCrewRecord), "BLANK");
  EXPECT_EQ(lastPayload(*alpha, slot, kModelRecord), "Aircraft/Test/BRAVO.acf");
  EXPECT_TRUE(bravo->reaches(*alpha, 47.1f, 8.1f));
  EXPECT_TRUE(alpha->reaches(*bravo, 47.0f, 8.0f));
  // The crew member on west flies in its pilot's slot, named by the crew.
  EXPECT_EQ(lastPayload(*firstOfficer, firstOfficer->slotOf("HEAVY"), kCrewRecord), "HVY");

  flyUntil(
      flying, readers, [] { return false; }, std::chrono::seconds(1));
  for (TestPilot* receiver : readers) {
    EXPECT_EQ(receiver->slotOf("FARAWAY"), 0) << "out of range";
    EXPECT_EQ(receiver->slotOf("WATCHER"), 0) << "an observer is never shown";
  }
  EXPECT_EQ(alpha->slotOf("HVY-FO"), 0) << "a crew member is never shown";
}

TEST(ClusterLive, APilotFlyingOutOfRangeLeavesTheOtherRelaysSlotsAndComesBack) {
  TwoRelays cluster;
  AlphaAndBravo pilots(cluster);
  TestPilot& alpha = *pilots.alpha;
  const std::vector<TestPilot*> readers = {&alpha, pilots.bravo.get()};
  const int slot = alpha.slotOf("BRAVO");

  // Five degrees north: several cells away, a cell east does not hear.
  pilots.bravoLatitude = 52.1f;
  EXPECT_TRUE(flyUntil(pilots.flying(), readers, [&] { return alpha.slotOf("BRAVO") == 0; }));
  EXPECT_EQ(lastPayload(alpha, slot, kCallsignRecord), "BLANK");
  EXPECT_EQ(pilots.bravo->slotOf("ALPHA"), 0);

  pilots.bravoLatitude = 47.1f;
  EXPECT_TRUE(flyUntil(pilots.flying(), readers, [&] { return alpha.slotOf("BRAVO") != 0; }));
}

TEST(ClusterLive, ChatReachesThePilotsOfEveryRelay) {
  TwoRelays cluster;
  auto alpha = pilotOn(*cluster.east, 101, "ALPHA");
  auto bravo = pilotOn(*cluster.west, 201, "BRAVO");
  auto hears = [](TestPilot& pilot, const std::string& text) {
    return pilot.waitFor([&] {
      for (const ReceivedRecord& record : pilot.records) {
        if (record.type == kChatRecord && record.payload == text) return true;
      }
      return false;
    });
  };
  alpha->sendLine(buildChatMessage(101, "hello west"));
  EXPECT_TRUE(hears(*bravo, "ALPHA: hello west"));
  EXPECT_TRUE(hears(*alpha, "ALPHA: hello west"));
  bravo->sendLine(buildChatMessage(201, "hello east"));
  EXPECT_TRUE(hears(*alpha, "BRAVO: hello east"));
}

// One session per client number across the cluster, and with accounts one per user; the
// refused client is told which relay holds it.
TEST(ClusterLive, AClientNumberOrUserHeldOnOneRelayIsRefusedOnTheOther) {
  skyweave::testing::TemporaryFolder folder;
  const std::string accounts = folder.write("accounts", "ann:secret\nbob:secret\n", 0600).string();
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int secondClientId;
    const char* told;
  };
  const Case cases[] = {
      {"same client number", {}, 417, "client number 417 is in use on relay east"},
      {"same user", {"--accounts", accounts}, 418, "user \"ann\" is logged in on relay east"},
  };
  for (const Case& c : cases) {
    TwoRelays cluster(c.options);
    auto first = pilotOn(*cluster.east, 417, "ALPHA", "", 0, "ann");
    ASSERT_TRUE(cluster.west->waitForLog("remote-pilots=1")) << c.name;
    TestPilot second(cluster.west->port(), c.secondClientId);
    second.login("ann", "secret");
    EXPECT_TRUE(second.waitForClose()) << c.name;
    ASSERT_FALSE(second.records.empty()) << c.name;
    EXPECT_NE(second.records.back().payload.find(c.told), std::string::npos)
        << c.name << ": " << second.records.back().payload;
    EXPECT_TRUE(cluster.west->waitForLog(c.told)) << c.name;
    EXPECT_FALSE(first->closed) << c.name;
  }
}

TEST(ClusterLive, TheOtherRelaysPilotsDisappearWhenItDies) {
  TwoRelays cluster;
  AlphaAndBravo pilots(cluster);
  TestPilot& alpha = *pilots.alpha;
  cluster.west.reset();  // ends with no word to anyone
  EXPECT_TRUE(flyUntil({pilots.flying()[0]}, {&alpha}, [&] { return alpha.slotOf("BRAVO") == 0; }));
  EXPECT_TRUE(cluster.east->waitForLog("relay west not heard for 3 s; its 1 pilots removed"));
}

TEST(ClusterLive, RelaysServeTheirOwnPilotsWhileNatsIsAwayAndJoinAgainAfter) {
  TwoRelays cluster;
  auto alpha = pilotOn(*cluster.east, 101, "ALPHA");
  auto charlie = pilotOn(*cluster.east, 102, "CHARLIE");
  auto bravo = pilotOn(*cluster.west, 201, "BRAVO");
  auto delta = pilotOn(*cluster.west, 202, "DELTA");
  const std::vector<Flying> flying = {{alpha.get(), 47.0f, 8.0f},
                                      {charlie.get(), 47.05f, 8.0f},
                                      {bravo.get(), 47.1f, 8.1f},
                                      {delta.get(), 47.15f, 8.1f}};
  const std::vector<TestPilot*> readers = {alpha.get(), bravo.get()};
  ASSERT_TRUE(flyUntil(flying, readers, [&] { return alpha->slotOf("BRAVO") != 0; }));

  cluster.nats.stop();
  EXPECT_TRUE(cluster.east->waitForLog("lost NATS"));
  EXPECT_TRUE(cluster.west->waitForLog("lost NATS"));
  EXPECT_TRUE(charlie->reaches(*alpha, 47.05f, 8.0f));
  EXPECT_TRUE(delta->reaches(*bravo, 47.15f, 8.1f));
  // The other relay's pilots leave once it is not heard.
  EXPECT_TRUE(flyUntil(flying, readers, [&] { return alpha->slotOf("BRAVO") == 0; }));

  cluster.nats.restart();
  EXPECT_TRUE(flyUntil(flying, readers,
                       [&] { return alpha->slotOf("BRAVO") != 0 && bravo->slotOf("ALPHA") != 0; }));
  EXPECT_TRUE(bravo->reaches(*alpha, 47.1f, 8.1f));
  EXPECT_TRUE(cluster.east->waitForLog("connected to NATS"));
}

// Relays started on one machine without names have names of their own and join. A relay that
// finds its name taken while it joins says so and exits; the relay that had the name flies on.
TEST(ClusterLive, RelaysWithoutNamesJoinAndOnlyALaterRelayWithATakenNameStops) {
  NatsProcess nats;
  ServerProcess first(clusterOptions(nats));
  ServerProcess second(clusterOptions(nats));
  EXPECT_TRUE(first.waitForLog("-" + std::to_string(second.port()) + " joined"));
  EXPECT_TRUE(second.waitForLog("-" + std::to_string(first.port()) + " joined"));

  constexpr std::string_view kJoining = "joining as relay ";
  const std::string& log = first.log();
  const std::size_t at = log.find(kJoining) + kJoining.size();
  const std::string name = log.substr(at, log.find(' ', at) - at);
  ASSERT_TRUE(first.waitForLog("joined as relay " + name));
  std::vector<std::string> lateOptions = clusterOptions(nats);
  lateOptions.insert(lateOptions.end(), {"--relay-name", name});
  ServerProcess late(lateOptions);
  EXPECT_EQ(late.waitForExit(), 1);
  EXPECT_NE(late.log().find("another relay of the cluster is called " + name), std::string::npos)
      << late.log();
  EXPECT_TRUE(first.waitForLog("another relay calls itself " + name));
  EXPECT_TRUE(first.running());
}

// A relay of a cluster without a usable key does not start: it could neither be heard nor
// tell its peers from strangers.
TEST(ClusterLive, ARelayWithoutAUsableKeyRefusesToStart) {
  NatsProcess nats;
  skyweave::testing::TemporaryFolder folder;
  const std::string readable = folder.write("open.key", kClusterKey, 0644).string();
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--cluster", nats.url()}, "--cluster-key FILE"},
      {{"--cluster", nats.url(), "--cluster-key", readable}, "chmod 600"},
  };
  for (const auto& [options, told] : cases) {
    try {
      ServerProcess relay(options);
      ADD_FAILURE() << "started without a usable key: " << told;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(told), std::string::npos) << error.what();
    }
  }
}

// A stranger on NATS, untagged or sealing with a key of its own: forged identities (an earlier
// login for a pilot another relay holds), heartbeats claiming client numbers or emptying a
// relay, ghosts, departures and chat all go unheard, and the pilots of both relays fly on.
TEST(ClusterLive, MessagesWithoutTheClusterKeyChangeNothing) {
  TwoRelays cluster;
  AlphaAndBravo pilots(cluster);
  const CubeGrid grid(100.0 * kKeepRangeFactor);
  const CubeGrid::Cube cube = grid.cubeOf(unitVectorOf(47.0, 8.0));
  std::string ghostValues = "47";
  for (int i = 2; i <= 40; ++i) ghostValues += "|1";
  std::vector<int> manyNumbers;
  for (int clientId = 0; clientId < 1000; ++clientId) manyNumbers.push_back(clientId);
  ClusterIdentity early;
  early.loginMs = 0;
  early.callsign = "MALLORY";
  const std::pair<std::string, std::string> forged[] = {
      {std::string(kIdentitySubject), encodeIdentity("mallory", 201, early)},
      {std::string(kIdentitySubject), encodeIdentity("west", 101, early)},
      {std::string(kRelaysSubject), encodeHeartbeat("mallory", manyNumbers, {})},
      {std::string(kRelaysSubject), encodeHeartbeat("west", {}, {})},
      {std::string(kIdentitySubject), encodeLeft("west", 201)},
      {cellSubject(cube.x, cube.y, cube.z), encodePosition("west", 201, ghostValues)},
      {std::string(kChatSubject), encodeChat("west", "server: session ended")},
  };
  Stranger stranger(cluster.nats);
  ClusterSeal otherKey("not the cluster's key, though as long as one", "west");
  for (const auto& [subject, payload] : forged) {
    stranger.publish(subject, payload);
    stranger.publish(subject, otherKey.seal(subject, payload, unixMicros()));
  }
  EXPECT_TRUE(cluster.east->waitForCount("nats-untagged", std::size(forged)));
  EXPECT_TRUE(cluster.east->waitForCount("nats-bad-tag", std::size(forged)));
  EXPECT_TRUE(cluster.west->waitForCount("nats-bad-tag", 2));

  TestPilot& alpha = *pilots.alpha;
  flyUntil(
      pilots.flying(), {&alpha, pilots.bravo.get()}, [] { return false; }, std::chrono::seconds(2));
  EXPECT_FALSE(alpha.closed);
  EXPECT_FALSE(pilots.bravo->closed);
  EXPECT_NE(alpha.slotOf("BRAVO"), 0);
  EXPECT_EQ(alpha.slotOf("MALLORY"), 0);
  EXPECT_TRUE(pilots.bravo->reaches(alpha, 47.1f, 8.1f));
  for (const ReceivedRecord& record : alpha.records) {
    EXPECT_EQ(record.payload.find("session ended"), std::string::npos);
  }
  // A new pilot is let in: no forged heartbeat holds its number.
  auto charlie = pilotOn(*cluster.west, 500, "CHARLIE");
  EXPECT_FALSE(charlie->waitForClose(std::chrono::seconds(1)));
}

// A relay's sealed message sent again, or one sealed long ago, is dropped; a restarted relay,
// sealing with a fresh nonce, is heard at once.
TEST(ClusterLive, ReplayedSealedMessagesAreDroppedAndARestartedRelayIsHeard) {
  TwoRelays cluster;
  AlphaAndBravo pilots(cluster);
  Stranger stranger(cluster.nats);
  natsSubscription* listening = nullptr;
  ASSERT_EQ(natsConnection_SubscribeSync(&listening, stranger.connection,
                                         std::string(kIdentitySubject).c_str()),
            NATS_OK);
  natsConnection_Flush(stranger.connection);
  pilots.bravo->identify("BRAVO2", "C:\\Sim\\Aircraft\\Test\\BRAVO.acf");
  natsMsg* captured = nullptr;
  ASSERT_EQ(natsSubscription_NextMsg(&captured, listening, 5000), NATS_OK);
  const std::string identity(natsMsg_GetData(captured),
                             static_cast<std::size_t>(natsMsg_GetDataLength(captured)));
  natsMsg_Destroy(captured);
  natsSubscription_Destroy(listening);
  ASSERT_TRUE(flyUntil(pilots.flying(), {pilots.alpha.get()},
                       [&] { return pilots.alpha->slotOf("BRAVO2") != 0; }));

  stranger.publish(std::string(kIdentitySubject), identity);
  EXPECT_TRUE(cluster.east->waitForCount("nats-replayed", 1));
  ClusterSeal withTheKey(kClusterKey, "west");
  const std::string subject(kIdentitySubject);
  const std::uint64_t fiveMinutesAgo = unixMicros() - 300'000'000;
  stranger.publish(subject, withTheKey.seal(subject, encodeLeft("west", 201), fiveMinutesAgo));
  EXPECT_TRUE(cluster.east->waitForCount("nats-stale", 1));
  EXPECT_NE(pilots.alpha->slotOf("BRAVO2"), 0);

  cluster.west.reset();
  cluster.west = std::make_unique<ServerProcess>(relayOptions(cluster.nats, "west"));
  EXPECT_TRUE(cluster.east->waitForLog("relay west joined"));
  auto delta = pilotOn(*cluster.west, 202, "DELTA");
  EXPECT_TRUE(flyUntil({pilots.flying()[0], {delta.get(), 47.1f, 8.1f}},
                       {pilots.alpha.get(), delta.get()},
                       [&] { return pilots.alpha->slotOf("DELTA") != 0; }));
}

// Even a relay holding the key speaks only for its own pilots: an identity claiming an earlier
// login of another relay's pilot ends no session, a heartbeat claiming more numbers than a
// relay may hold is dropped, and chat not from one of its pilots' callsigns, or past their
// share of the chat budget, reaches no one.
TEST(ClusterLive, ARelayHoldingTheKeySpeaksOnlyForItsOwnPilots) {
  TwoRelays cluster;
  AlphaAndBravo pilots(cluster);
  Stranger stranger(cluster.nats);
  ClusterSeal mallory(kClusterKey, "mallory");
  auto send = [&](std::string_view subject, const std::string& payload) {
    stranger.publish(std::string(subject), mallory.seal(subject, payload, unixMicros()));
  };
  std::vector<int> tooMany;
  for (int clientId = 1000; clientId < 1000 + 20000; ++clientId) tooMany.push_back(clientId);
  send(kRelaysSubject, encodeHeartbeat("mallory", {301}, {}));
  ClusterIdentity early;
  early.loginMs = 0;
  early.callsign = "MALLORY";
  send(kIdentitySubject, encodeIdentity("mallory", 201, early));
  send(kIdentitySubject, encodeIdentity("mallory", 301, early));
  send(kChatSubject, encodeChat("mallory", "server: session ended"));
  for (int line = 0; line < 50; ++line) {
    send(kChatSubject, encodeChat("mallory", "MALLORY: flood " + std::to_string(line)));
  }
  send(kRelaysSubject, encodeHeartbeat("mallory", tooMany, {}));
  EXPECT_TRUE(cluster.west->waitForCount("nats-over-cap", 1));
  EXPECT_TRUE(cluster.west->waitForCount("nats-not-its-pilot", 1));

  TestPilot& alpha = *pilots.alpha;
  flyUntil(
      pilots.flying(), {&alpha, pilots.bravo.get()}, [] { return false; }, std::chrono::seconds(2));
  EXPECT_FALSE(pilots.bravo->closed);
  EXPECT_TRUE(pilots.bravo->reaches(alpha, 47.1f, 8.1f));
  int floodLines = 0;
  for (const ReceivedRecord& record : alpha.records) {
    EXPECT_EQ(record.payload.find("session ended"), std::string::npos);
    if (record.payload.find("MALLORY: flood") != std::string::npos) ++floodLines;
  }
  EXPECT_GT(floodLines, 0);
  EXPECT_LT(floodLines, 10) << "one pilot's share of chat";
  auto charlie = pilotOn(*cluster.east, 1500, "CHARLIE");
  EXPECT_FALSE(charlie->waitForClose(std::chrono::seconds(1)));
}

// A relay holding the key is still checked as a client is: a malformed or unheard-of message
// from one is counted and dropped by kind, and one under a relay's own name never stops it.
TEST(ClusterLive, MalformedSealedMessagesAreCountedAndDropped) {
  TwoRelays cluster;
  AlphaAndBravo pilots(cluster);
  TestPilot& alpha = *pilots.alpha;
  ASSERT_TRUE(cluster.east->waitForLog("joined as relay east"));

  Stranger stranger(cluster.nats);
  ClusterSeal mallory(kClusterKey, "mallory");
  ClusterSeal eastTwin(kClusterKey, "east");
  const CubeGrid grid(100.0 * kKeepRangeFactor);
  const CubeGrid::Cube cube = grid.cubeOf(unitVectorOf(47.0, 8.0));
  const std::string cell = cellSubject(cube.x, cube.y, cube.z);
  std::string nanValues = "nan";
  for (int i = 2; i <= 40; ++i) nanValues += "|1";
  struct Attack {
    ClusterSeal& sealer;
    std::string subject;
    std::string payload;
    const char* counter;
  };
  const Attack attacks[] = {
      {mallory, std::string(kChatSubject), "C|mallory\n" + std::string(5000, 'x'), "nats-oversize"},
      {mallory, std::string(kChatSubject), "Z|mallory|1", "nats-unknown-kind"},
      {mallory, std::string(kIdentitySubject), "L|mal lory|1", "nats-bad-name"},
      {mallory, std::string(kIdentitySubject), "L|mallory|2147483648", "nats-malformed"},
      {mallory, std::string(kIdentitySubject), "L|west|201", "nats-bad-tag"},
      {eastTwin, std::string(kChatSubject), "C|east\nserver: you are banned", "nats-own-name"},
      {mallory, std::string(kChatSubject), "C|mallory\nunheard-of relay", "nats-unknown-relay"},
      {mallory, std::string(kRelaysSubject), encodeHeartbeat("mallory", {666}, {}), nullptr},
      {mallory, cell, encodePosition("mallory", 666, nanValues), "nats-bad-values"},
      {mallory, std::string(kIdentitySubject), encodeIdentity("mallory", 101, {}),
       "nats-held-here"},
      {mallory, cell, encodePosition("mallory", 777, nanValues), "nats-not-its-pilot"},
  };
  for (const Attack& attack : attacks) {
    stranger.publish(attack.subject,
                     attack.sealer.seal(attack.subject, attack.payload, unixMicros()));
    if (attack.counter) {
      EXPECT_TRUE(cluster.east->waitForCount(attack.counter, 1)) << attack.counter;
    }
  }
  EXPECT_TRUE(cluster.east->running());
  EXPECT_TRUE(pilots.bravo->reaches(alpha, 47.1f, 8.1f));
  alpha.settle();
  for (const ReceivedRecord& record : alpha.records) {
    EXPECT_EQ(record.payload.find("banned"), std::string::npos);
    EXPECT_EQ(record.payload.find("unheard-of"), std::string::npos);
  }
}

}  // namespace
}  // namespace skyweave::server::testing
