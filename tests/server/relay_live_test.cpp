// The real server on a loopback port, with small clients that send what a plug-in sends and
// frame what comes back as a plug-in frames it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "inbound/server_records.h"
#include "link/client_messages.h"
#include "link/number_format.h"
#include "server_process.h"
#include "support/temporary_folder.h"
#include "test_pilot.h"

namespace skyweave::server::testing {
namespace {

const std::vector<std::string> kFastTicks = {"--slot-interval", "0.05"};

// Logs in and waits for the server to have taken the login: a report that overtook it on UDP
// would be dropped as coming from nobody.
std::unique_ptr<TestPilot> loggedIn(ServerProcess& server, int clientId) {
  auto pilot = std::make_unique<TestPilot>(server.port(), clientId);
  pilot->login();
  EXPECT_TRUE(server.waitForLog("login client " + std::to_string(clientId) + " user"));
  return pilot;
}

std::unique_ptr<TestPilot> pilotAt(ServerProcess& server, int clientId, std::string callsign,
                                   float latitude, float longitude, std::string crew = "",
                                   int seat = 0) {
  auto pilot = loggedIn(server, clientId);
  pilot->identify(callsign, "C:\\Sim\\Aircraft\\Test\\" + callsign + ".acf", crew, seat);
  pilot->report(latitude, longitude);
  return pilot;
}

bool seesCallsign(TestPilot& receiver, std::string_view callsign) {
  return receiver.waitFor([&] { return receiver.slotOf(callsign) != 0; });
}

// The values a report carries, without the two time stamps, each followed by "|".
std::string forwardedValues(float latitude, float longitude) {
  const std::string message = buildPositionMessage(0, TestPilot::sampleAt(latitude, longitude,
                                                                          1000.0f), 0);
  std::string values = message.substr(message.find("|LOC|") + 5);
  for (int i = 0; i < 2; ++i) values.erase(values.rfind('|'));
  return values + "|";
}

using skyweave::testing::TemporaryFolder;

bool chatEchoes(TestPilot& pilot, const std::string& text) {
  pilot.sendLine(buildChatMessage(pilot.clientId(), text));
  return pilot.waitFor([&] {
    for (const ReceivedRecord& record : pilot.records) {
      if (record.type == kChatRecord && record.payload.ends_with(": " + text)) return true;
    }
    return false;
  });
}

TEST(RelayLive, LoginIsCheckedAgainstTheAccountsFile) {
  TemporaryFolder folder;
  const std::string accounts = folder.write("accounts", "ann:wings\nbob:rudder\n", 0600).string();
  struct Case {
    const char* name;
    bool withAccounts;
    const char* user;
    const char* password;
    const char* logged;  // in the log line, and in the refusal notice when refused
    bool accepted;
  };
  const Case cases[] = {
      {"open server", false, "anyone", "anything", "login client", true},
      {"right password", true, "ann", "wings", "login client", true},
      {"wrong password", true, "ann", "flaps", "wrong password digest", false},
      {"unknown user", true, "carl", "wings", "unknown user", false},
  };
  for (const Case& c : cases) {
    ServerProcess server(c.withAccounts ? std::vector<std::string>{"--accounts", accounts}
                                        : std::vector<std::string>{});
    TestPilot pilot(server.port(), 417);
    pilot.login(c.user, c.password);
    EXPECT_TRUE(server.waitForLog(c.logged)) << c.name;
    if (c.accepted) {
      EXPECT_TRUE(chatEchoes(pilot, "hello")) << c.name;
      EXPECT_FALSE(pilot.closed) << c.name;
    } else {
      EXPECT_TRUE(pilot.waitForClose()) << c.name;
      ASSERT_EQ(pilot.records.size(), 1u) << c.name;
      EXPECT_EQ(pilot.records[0].type, kChatRecord);
      EXPECT_NE(pilot.records[0].payload.find(c.logged), std::string::npos) << c.name;
    }
  }
}

TEST(RelayLive, OneLiveSessionPerClientNumberAndPerUser) {
  TemporaryFolder folder;
  ServerProcess server({"--accounts", folder.write("accounts", "ann:wings\nbob:rudder\n", 0600).string()});
  TestPilot first(server.port(), 417);
  first.login("ann", "wings");
  ASSERT_TRUE(server.waitForLog("login client 417"));
  const struct {
    const char* name;
    int clientId;
    const char* user;
    const char* password;
    const char* logged;
  } cases[] = {
      {"same client number", 417, "bob", "rudder", "client number in use"},
      {"same user", 418, "ann", "wings", "user already logged in"},
  };
  for (const auto& c : cases) {
    TestPilot second(server.port(), c.clientId);
    second.login(c.user, c.password);
    EXPECT_TRUE(second.waitForClose()) << c.name;
    EXPECT_TRUE(server.waitForLog(c.logged)) << c.name;
  }
  EXPECT_TRUE(chatEchoes(first, "still here"));
}

TEST(RelayLive, AnAccountsFileOthersCanReadStopsTheServer) {
  TemporaryFolder folder;
  try {
    ServerProcess server({"--accounts", folder.write("accounts", "ann:wings\n", 0644).string()});
    FAIL() << "the server started";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("chmod 600"), std::string::npos) << error.what();
  }
}

TEST(RelayLive, EnteringASlotSendsIdentityThenPositionsByteForByte) {
  ServerProcess server(kFastTicks);
  auto alpha = pilotAt(server, 101, "ALPHA", 47.0f, 8.0f);
  auto bravo = loggedIn(server, 102);
  bravo->identify("BRAVO", "/home/b/Sim/Aircraft/Heavy/747/747.acf");
  bravo->report(47.1f, 8.1f);

  ASSERT_TRUE(seesCallsign(*bravo, "ALPHA"));
  const int slot = bravo->slotOf("ALPHA");
  EXPECT_GE(slot, 1);
  EXPECT_LE(slot, 19);
  const std::vector<ReceivedRecord> identity = {
      {slot, kCallsignRecord, "ALPHA"},
      {slot, kCrewRecord, "BLANK"},
      {slot, kModelRecord, "Aircraft/Test/ALPHA.acf"},
  };
  EXPECT_EQ(bravo->recordsFor(slot), identity);
  ASSERT_TRUE(seesCallsign(*alpha, "BRAVO"));
  EXPECT_EQ(alpha->recordsFor(alpha->slotOf("BRAVO")).back().payload,
            "Aircraft/Heavy/747/747.acf");

  ASSERT_TRUE(bravo->waitFor([&] {
    alpha->report(47.0f, 8.0f);
    return !bravo->datagramsFor(slot).empty();
  }));
  EXPECT_EQ(bravo->recordsFor(slot).size(), identity.size())
      << "identity records came before the first position";
  EXPECT_EQ(bravo->datagramsFor(slot).front(),
            std::to_string(slot) + "|l|" + forwardedValues(47.0f, 8.0f));
  EXPECT_EQ(alpha->slotOf("ALPHA"), 0) << "nobody is relayed to itself";
}

TEST(RelayLive, TheNineteenNearestOfTwentyFiveKeepStableSlots) {
  ServerProcess server(kFastTicks);
  auto receiver = pilotAt(server, 1, "RECEIVER", 10.0f, 10.0f);
  std::vector<std::unique_ptr<TestPilot>> others;
  // Pilot k is 3k nm north of the receiver.
  auto latitudeOf = [](int k) { return 10.0f + 0.05f * static_cast<float>(k); };
  for (int k = 1; k <= 24; ++k) {
    others.push_back(pilotAt(server, 100 + k, "P" + std::to_string(k), latitudeOf(k), 10.0f));
  }
  ASSERT_TRUE(receiver->waitFor([&] {
    for (int k = 1; k <= 19; ++k) {
      if (receiver->slotOf("P" + std::to_string(k)) == 0) return false;
    }
    return true;
  }));
  std::map<int, int> slotOfPilot;
  for (int k = 1; k <= 24; ++k) slotOfPilot[k] = receiver->slotOf("P" + std::to_string(k));
  for (int k = 20; k <= 24; ++k) EXPECT_EQ(slotOfPilot[k], 0) << "P" << k << " is not nearest";
  std::set<int> slots;
  for (int k = 1; k <= 19; ++k) slots.insert(slotOfPilot[k]);
  EXPECT_EQ(slots.size(), 19u);

  // Many re-choices later, with P20 a little nearer than P19: nothing moved.
  const std::size_t recordsBefore = receiver->records.size();
  others[19]->report(latitudeOf(19) - 0.01f, 10.0f);
  receiver->settle(500ms);
  EXPECT_EQ(receiver->records.size(), recordsBefore);

  // P20 comes close: it takes the place of the farthest, P19; the others keep their slots.
  others[19]->report(10.01f, 10.0f);
  ASSERT_TRUE(receiver->waitFor([&] { return receiver->slotOf("P20") != 0; }));
  EXPECT_EQ(receiver->slotOf("P19"), 0);
  for (int k = 1; k <= 18; ++k) {
    EXPECT_EQ(receiver->slotOf("P" + std::to_string(k)), slotOfPilot[k]) << "P" << k;
  }
}

TEST(RelayLive, LeavingBlanksTheSlotAndPutsTheAircraftOutOfSight) {
  ServerProcess server(kFastTicks);
  auto alpha = pilotAt(server, 101, "ALPHA", 47.5f, 8.5f);
  auto bravo = pilotAt(server, 102, "BRAVO", 47.6f, 8.6f);
  ASSERT_TRUE(seesCallsign(*bravo, "ALPHA"));
  const int slot = bravo->slotOf("ALPHA");
  const std::size_t datagramsBefore = bravo->datagramsFor(slot).size();
  alpha->sendLine(buildClosingMessage(101));
  ASSERT_TRUE(alpha->waitForClose());
  EXPECT_TRUE(server.waitForLog("logout client 101"));

  ASSERT_TRUE(bravo->waitFor([&] { return bravo->datagramsFor(slot).size() > datagramsBefore; }));
  const std::vector<ReceivedRecord> blanks = {
      {slot, kCallsignRecord, "BLANK"}, {slot, kCrewRecord, "BLANK"}, {slot, kModelRecord, "BLANK"}};
  const std::vector<ReceivedRecord> records = bravo->recordsFor(slot);
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(std::vector(records.end() - 3, records.end()), blanks);

  const std::string gone = bravo->datagramsFor(slot).back();
  const std::optional<DatagramHead> head = parseDatagramHead(gone);
  ASSERT_TRUE(head);
  const PositionFields fields = parsePositionFields(head->rest);
  EXPECT_TRUE(std::all_of(fields.groupMatched.begin(), fields.groupMatched.end(),
                          [](bool matched) { return matched; }))
      << gone;
  std::string ownLatitude, ownLongitude;
  appendFloat(ownLatitude, "", 47.6f);
  appendFloat(ownLongitude, "", 8.6f);
  EXPECT_NE(integerPart(fields.text[3]), integerPart(ownLatitude)) << gone;
  EXPECT_NE(integerPart(fields.text[4]), integerPart(ownLongitude)) << gone;
  EXPECT_LT(parseFloat(fields.text[5]), -100000.0f) << "far below the ground: " << gone;
  EXPECT_LT(parseFloat(fields.text[1]), -100000.0f) << "local frame too: " << gone;
}

TEST(RelayLive, CrewMembersAndObserversAreNeverShownButReceive) {
  ServerProcess server(kFastTicks);
  auto captain = pilotAt(server, 1, "CAPTAIN", 47.0f, 8.0f, "ALPHA", 0);
  auto solo = pilotAt(server, 2, "SOLO", 47.0f, 8.02f);
  // The member reports from far away: it still gets its own pilot.
  auto member = pilotAt(server, 3, "MEMBER", 20.0f, 20.0f, "ALPHA", 1);
  auto unnamed = pilotAt(server, 4, "UNNAMED", 47.0f, 8.03f, "", 2);
  auto observer = loggedIn(server, 5);
  observer->identifyAsObserver("WATCHER");
  observer->report(47.0f, 8.01f, 1000.0f, true);

  ASSERT_TRUE(seesCallsign(*member, "CAPTAIN"));
  EXPECT_EQ(member->recordsFor(member->slotOf("CAPTAIN"))[1],
            (ReceivedRecord{member->slotOf("CAPTAIN"), kCrewRecord, "ALPHA"}));
  ASSERT_TRUE(seesCallsign(*observer, "CAPTAIN"));
  ASSERT_TRUE(seesCallsign(*observer, "SOLO"));
  ASSERT_TRUE(seesCallsign(*solo, "CAPTAIN"));
  EXPECT_EQ(solo->recordsFor(solo->slotOf("CAPTAIN"))[1].payload, "ALPHA");

  for (TestPilot* pilot : {captain.get(), solo.get(), member.get(), unnamed.get(),
                           observer.get()}) {
    pilot->settle(200ms);
    for (const char* hidden : {"MEMBER", "UNNAMED", "WATCHER"}) {
      EXPECT_EQ(pilot->slotOf(hidden), 0) << pilot->clientId() << " sees " << hidden;
    }
  }
  EXPECT_EQ(member->slotOf("SOLO"), 0) << "out of the member's range";
  EXPECT_TRUE(unnamed->records.empty())
      << "a member of an unnamed crew would fly its aircraft from every solo pilot";
}

TEST(RelayLive, ChatGoesToEveryoneWithTheSendersCallsignAndStaysOneRecord) {
  ServerProcess server(kFastTicks);
  auto alpha = pilotAt(server, 101, "ALPHA", 47.0f, 8.0f);
  auto bravo = pilotAt(server, 102, "BRAVO", 60.0f, 8.0f);
  TestPilot quiet(server.port(), 103);  // logged in, no identity yet
  quiet.login();
  ASSERT_TRUE(server.waitForLog("login client 103"));
  const struct {
    TestPilot* sender;
    std::string text;
    std::string payload;
  } cases[] = {
      {alpha.get(), "hello | there", "ALPHA: hello | there"},
      {&quiet, "hi", "client 103: hi"},
      {bravo.get(), "x====5|c|EVIL", "BRAVO: x===5|c|EVIL"},
  };
  for (const auto& c : cases) {
    c.sender->sendLine(buildChatMessage(c.sender->clientId(), c.text));
    for (TestPilot* receiver : {alpha.get(), bravo.get(), &quiet}) {
      EXPECT_TRUE(receiver->waitFor([&] {
        return !receiver->records.empty() &&
               receiver->records.back() == ReceivedRecord{0, kChatRecord, c.payload};
      })) << receiver->clientId() << " for " << c.text;
    }
  }
  EXPECT_EQ(alpha->slotOf("EVIL"), 0);
}

TEST(RelayLive, DatagramsFromAnyOtherAddressAreDropped) {
  ServerProcess server(kFastTicks);
  auto alpha = pilotAt(server, 101, "ALPHA", 47.0f, 8.0f);
  auto bravo = pilotAt(server, 102, "BRAVO", 47.1f, 8.0f);
  ASSERT_TRUE(seesCallsign(*bravo, "ALPHA"));
  const int slot = bravo->slotOf("ALPHA");
  ASSERT_TRUE(bravo->waitFor([&] {
    alpha->report(47.0f, 8.0f);
    return !bravo->datagramsFor(slot).empty();
  }));
  const std::string spoofed = buildPositionMessage(
      101, TestPilot::sampleAt(47.0f, 8.0f, 4242.0f), 0);
  for (const char* address : {"127.0.0.2", "127.0.0.1"}) {  // another host; another port
    TestPilot impostor(server.port(), 999, address);
    impostor.sendDatagram(spoofed);
  }
  EXPECT_TRUE(server.waitForLog("not the client's address"));
  ASSERT_TRUE(bravo->waitFor([&] {
    alpha->report(47.0f, 8.0f, 1111.0f);
    return bravo->datagramsFor(slot).back().find("|1111|") != std::string::npos;
  }));
  for (const std::string& datagram : bravo->datagrams) {
    EXPECT_EQ(datagram.find("4242"), std::string::npos) << datagram;
  }
}

// Misbehaving connections end (or not) without harm to two pilots who keep flying together.
TEST(RelayLive, BadClientsDoNotHarmOthers) {
  ServerProcess server({"--slot-interval", "0.05", "--login-timeout", "0.3", "--max-output-bytes",
                        "65536", "--max-lines-per-second", "100000"});
  auto alpha = pilotAt(server, 101, "ALPHA", 47.0f, 8.0f);
  auto bravo = pilotAt(server, 102, "BRAVO", 47.1f, 8.0f);
  ASSERT_TRUE(seesCallsign(*bravo, "ALPHA"));

  struct Case {
    const char* name;
    std::function<void(TestPilot&)> misbehave;
    bool closed;
    const char* logged;
    int receiveBufferBytes = 0;
  };
  const Case cases[] = {
      {"malformed lines after login",
       [](TestPilot& x) {
         x.login();
         x.sendLine("garbage\n\n\x01\x02|\n7|PLANE|not mine\n200|CREWID|A|x|\n");
       },
       false, "malformed line ignored"},
      {"an endless line",
       [](TestPilot& x) {
         x.login();
         x.sendLine(std::string(10000, 'x'));
       },
       true, "line longer than the limit of 2048 bytes"},
      {"never logging in", [](TestPilot&) {}, true, "no login within"},
      {"a first line that is no login", [](TestPilot& x) { x.sendLine("200|CALLSIGN|X|\n"); },
       true, "first line is not a login"},
      {"a reader that never reads",
       [&](TestPilot& x) {
         x.login();
         // Each line waits for its echo at both bystanders, so only the silent reader lags.
         const std::string line(1000, 'c');
         for (int i = 0; i < 2000 && server.log().find("slow reader") == std::string::npos;
              ++i) {
           const std::size_t alphaWants = alpha->records.size() + 1;
           const std::size_t bravoWants = bravo->records.size() + 1;
           alpha->sendLine(buildChatMessage(101, line));
           ASSERT_TRUE(alpha->waitFor([&] { return alpha->records.size() >= alphaWants; }));
           ASSERT_TRUE(bravo->waitFor([&] { return bravo->records.size() >= bravoWants; }));
         }
       },
       true, "slow reader", 4096},
  };
  for (const Case& c : cases) {
    TestPilot x(server.port(), 200, "127.0.0.1", c.receiveBufferBytes);
    c.misbehave(x);
    EXPECT_TRUE(server.waitForLog(c.logged)) << c.name;
    if (c.closed) {
      EXPECT_TRUE(x.waitForClose()) << c.name;
    } else {
      x.settle(100ms);
      EXPECT_FALSE(x.closed) << c.name;
      x.sendLine(buildClosingMessage(200));
      EXPECT_TRUE(x.waitForClose()) << c.name;
    }
    EXPECT_TRUE(chatEchoes(*bravo, std::string("after ") + c.name)) << c.name;
    const std::size_t before = bravo->datagrams.size();
    EXPECT_TRUE(bravo->waitFor([&] {
      alpha->report(47.0f, 8.0f);
      return bravo->datagrams.size() > before;
    })) << c.name;
    ASSERT_TRUE(server.running()) << server.log();
  }
}

TEST(RelayLive, SilentSessionsEnd) {
  ServerProcess server({"--silence-timeout", "0.3", "--slot-interval", "0.05"});
  TestPilot pilot(server.port(), 7);
  pilot.login();
  EXPECT_TRUE(pilot.waitForClose());
  EXPECT_TRUE(server.waitForLog("logout client 7 (127.0.0.1:"));
  EXPECT_TRUE(server.waitForLog("silent for"));
}

TEST(RelayLive, AFullServerTurnsNewConnectionsAway) {
  ServerProcess server({"--max-sessions", "1"});
  auto first = loggedIn(server, 1);
  TestPilot second(server.port(), 2);
  EXPECT_TRUE(second.waitForClose());
  EXPECT_TRUE(server.waitForLog("refused: server full (1 connections)"));
  EXPECT_TRUE(chatEchoes(*first, "alone"));
}

}  // namespace
}  // namespace skyweave::server::testing
