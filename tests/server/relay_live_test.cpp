// The real server on a loopback port, with small clients that send what a plug-in sends and
// frame what comes back as a plug-in frames it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "server_process.h"
#include "support/temporary_folder.h"
#include "test_pilot.h"
#include "wire/client_messages.h"
#include "wire/number_format.h"
#include "wire/sample_fields.h"
#include "wire/server_records.h"

namespace skyweave::server::testing {
namespace {

// Server options that run the slot interval at 0.05 seconds, so slot changes show up within a
// test's waits.
const std::vector<std::string> kFastTicks = {"--slot-interval", "0.05"};

// Logs in and waits for the server to have taken the login: a report that overtook it on UDP
// would be dropped as coming from nobody.
std::unique_ptr<TestPilot> loggedIn(ServerProcess& server, int clientId,
                                    std::string_view user = "pilot",
                                    std::string_view password = "secret") {
  auto pilot = std::make_unique<TestPilot>(server.port(), clientId);
  pilot->login(user, password);
  // A failed wait is only recorded; the pilot is still returned, and the test goes on.
  EXPECT_TRUE(server.waitForLog("login client " + std::to_string(clientId) + " user"));
  return pilot;
}

std::unique_ptr<TestPilot> pilotAt(ServerProcess& server, int clientId, std::string callsign,
                                   float latitude, float longitude, std::string crew = "",
                                   int seat = 0) {
  // The pilot logs in with the default user and password, then is identified under a Windows-style
  // model path and reports once.
  auto pilot = loggedIn(server, clientId);
  pilot->identify(callsign, "C:\\Sim\\Aircraft\\Test\\" + callsign + ".acf", crew, seat);
  pilot->report(latitude, longitude);
  return pilot;
}

bool seesCallsign(TestPilot& receiver, std::string_view callsign) {
  // slotOf gives 0 while the receiver has no slot for that callsign.
  return receiver.waitFor([&] { return receiver.slotOf(callsign) != 0; });
}

// The values a report carries, without the two time stamps, each followed by "|".
std::string forwardedValues(float latitude, float longitude) {
  // The message is built only to reuse its number formatting: client number 0 and elevation 1000
  // match what TestPilot::report sends.
  const std::string message =
      buildPositionMessage(0, TestPilot::sampleAt(latitude, longitude, 1000.0f), 0);
  std::string values = message.substr(message.find("|LOC|") + 5);
  // Each pass cuts from the last bar to the end, so "…|v40|t1|t2" becomes "…|v40"; the bar added
  // after it gives "…|v40|".
  for (int i = 0; i < 2; ++i) values.erase(values.rfind('|'));
  return values + "|";
}

using skyweave::testing::TemporaryFolder;

// The relay prefixes chat with the sender's callsign, or "client N" before an identity, so only
// the ending ": text" is matched.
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
    int clientId;
    const char* user;
    const char* password;
    const char* logged;  // in the log line
    const char* told;    // in the refusal notice, when refused
  };
  const Case cases[] = {
      {"open server", false, 417, "anyone", "anything", "login client", nullptr},
      {"right password", true, 417, "ann", "wings", "login client", nullptr},
      {"wrong password", true, 417, "ann", "flaps", "wrong password digest",
       "wrong user or password"},
      {"unknown user", true, 417, "carl", "wings", "unknown user", "wrong user or password"},
      // Plug-ins built elsewhere draw their numbers with their runtime's rand().
      {"highest client number", false, 2147483647, "anyone", "anything", "login client", nullptr},
  };
  for (const Case& c : cases) {
    // Without --accounts the server is open and takes any user and password.
    ServerProcess server(c.withAccounts ? std::vector<std::string>{"--accounts", accounts}
                                        : std::vector<std::string>{});
    TestPilot pilot(server.port(), c.clientId);
    pilot.login(c.user, c.password);
    EXPECT_TRUE(server.waitForLog(c.logged)) << c.name;
    if (!c.told) {
      EXPECT_TRUE(chatEchoes(pilot, "hello")) << c.name;
      EXPECT_FALSE(pilot.closed) << c.name;
    } else {
      EXPECT_TRUE(pilot.waitForClose()) << c.name;
      ASSERT_EQ(pilot.records.size(), 1u) << c.name;
      EXPECT_EQ(pilot.records[0].type, kChatRecord);
      EXPECT_NE(pilot.records[0].payload.find(c.told), std::string::npos) << c.name;
      // When the log wording differs from the notice, the refused client must not see the log's
      // detail, such as "unknown user".
      if (std::string_view(c.logged) != c.told) {
        EXPECT_EQ(pilot.records[0].payload.find(c.logged), std::string::npos)
            << c.name << ": the client learns no more than that";
      }
    }
  }
}

// One live session per client number; with accounts, a login of the same user ends the old
// session (its link may have died without a word) and takes its place.
TEST(RelayLive, OneSessionPerClientNumberAndANewLoginOfItsUserTakesOver) {
  TemporaryFolder folder;
  ServerProcess server(
      {"--accounts", folder.write("accounts", "ann:wings\nbob:rudder\n", 0600).string()});
  TestPilot first(server.port(), 417);
  first.login("ann", "wings");
  ASSERT_TRUE(server.waitForLog("login client 417"));

  // Same client number from another user: refused and closed, while the first session keeps
  // chatting.
  TestPilot sameNumber(server.port(), 417);
  sameNumber.login("bob", "rudder");
  EXPECT_TRUE(sameNumber.waitForClose());
  EXPECT_TRUE(server.waitForLog("client number in use"));
  EXPECT_TRUE(chatEchoes(first, "still here"));

  // Another address with the same user: the old session is told which address took over, then
  // closed and logged out.
  TestPilot sameUser(server.port(), 418, "127.0.0.2");
  sameUser.login("ann", "wings");
  EXPECT_TRUE(first.waitForClose());
  ASSERT_FALSE(first.records.empty());
  EXPECT_NE(first.records.back().payload.find("taken over by a new login from 127.0.0.2"),
            std::string::npos);
  EXPECT_TRUE(server.waitForLog("logout client 417 (127.0.0.1:"));
  EXPECT_TRUE(chatEchoes(sameUser, "back again"));
}

TEST(RelayLive, AnAccountsFileOthersCanReadStopsTheServer) {
  TemporaryFolder folder;
  try {
    // Mode 0644 lets others read the file. ServerProcess throws when the server does not start,
    // and the thrown text must point at chmod 600.
    ServerProcess server({"--accounts", folder.write("accounts", "ann:wings\n", 0644).string()});
    FAIL() << "the server started";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("chmod 600"), std::string::npos) << error.what();
  }
}

// SIGHUP and SIGUSR1 (a terminal closed, a log rotation script) and a reader of stdout that went
// away never end the relay: each is logged and the pilots fly on.
TEST(RelayLive, HangUpUserSignalsAndAClosedStdoutLeaveTheRelayRunning) {
  // A short statistics interval makes the server try stdout again soon after it is closed.
  ServerProcess server({"--stats-interval", "0.05"});
  TestPilot pilot(server.port(), 7);
  pilot.login();
  ASSERT_TRUE(server.waitForLog("login client 7"));
  pilot.identify("ECHO", "C:\\Sim\\Aircraft\\Test\\ECHO.acf");
  server.signal(SIGHUP);
  // The log names the signal by its number.
  EXPECT_TRUE(server.waitForLog("signal " + std::to_string(SIGHUP) + " ignored"));
  server.signal(SIGUSR1);
  EXPECT_TRUE(server.waitForLog("signal " + std::to_string(SIGUSR1) + " ignored"));
  server.closeStdout();
  EXPECT_TRUE(server.waitForLog("cannot write statistics to stdout"));
  EXPECT_TRUE(server.running());
  EXPECT_TRUE(chatEchoes(pilot, "still here"));
  EXPECT_FALSE(pilot.closed);
}

// --listen takes a host name as well as an address.
TEST(RelayLive, ListensOnAHostName) {
  ServerProcess server({"--listen", "localhost"});
  TestPilot pilot(server.port(), 8);
  pilot.login();
  EXPECT_TRUE(server.waitForLog("login client 8"));
}

TEST(RelayLive, EnteringASlotSendsIdentityThenPositionsByteForByte) {
  ServerProcess server(kFastTicks);
  auto alpha = pilotAt(server, 101, "ALPHA", 47.0f, 8.0f);
  auto bravo = loggedIn(server, 102);
  // A Unix path, while ALPHA's is a Windows path: both reach the other pilot as a path from
  // "Aircraft" on, with forward slashes.
  bravo->identify("BRAVO", "/home/b/Sim/Aircraft/Heavy/747/747.acf");
  bravo->report(47.1f, 8.1f);

  ASSERT_TRUE(seesCallsign(*bravo, "ALPHA"));
  const int slot = bravo->slotOf("ALPHA");
  EXPECT_GE(slot, 1);
  // Slots run from 1 to 19; 0 means none.
  EXPECT_LE(slot, 19);
  // Identity arrives as callsign, crew (BLANK when there is none) and model, in that order.
  const std::vector<ReceivedRecord> identity = {
      {slot, kCallsignRecord, "ALPHA"},
      {slot, kCrewRecord, "BLANK"},
      {slot, kModelRecord, "Aircraft/Test/ALPHA.acf"},
  };
  EXPECT_EQ(bravo->recordsFor(slot), identity);
  ASSERT_TRUE(seesCallsign(*alpha, "BRAVO"));
  EXPECT_EQ(alpha->recordsFor(alpha->slotOf("BRAVO")).back().payload, "Aircraft/Heavy/747/747.acf");

  // alpha reports again on each poll until bravo has a position datagram for the slot.
  ASSERT_TRUE(bravo->waitFor([&] {
    alpha->report(47.0f, 8.0f);
    return !bravo->datagramsFor(slot).empty();
  }));
  EXPECT_EQ(bravo->recordsFor(slot).size(), identity.size())
      << "identity records came before the first position";
  // Byte for byte up to the fortieth bar; after it, where other readers look no further, the
  // sample's sequence and age.
  const std::string record = std::to_string(slot) + "|l|" + forwardedValues(47.0f, 8.0f);
  const std::string first = bravo->datagramsFor(slot).front();
  EXPECT_EQ(first.substr(0, record.size()), record);
  // The tail after the fortieth bar must parse as sample fields.
  const auto sample = parseSampleFields(std::string_view(first).substr(record.size()));
  EXPECT_TRUE(sample) << first;
  EXPECT_EQ(alpha->slotOf("ALPHA"), 0) << "nobody is relayed to itself";
}

TEST(RelayLive, TheNineteenNearestOfTwentyFiveKeepStableSlots) {
  ServerProcess server({"--slot-interval", "0.05", "--max-sessions-per-address", "30"});
  auto receiver = pilotAt(server, 1, "RECEIVER", 10.0f, 10.0f);
  std::vector<std::unique_ptr<TestPilot>> others;
  // Pilot k is 3k nm north of the receiver.
  auto latitudeOf = [](int k) { return 10.0f + 0.05f * static_cast<float>(k); };
  for (int k = 1; k <= 24; ++k) {
    others.push_back(pilotAt(server, 100 + k, "P" + std::to_string(k), latitudeOf(k), 10.0f));
  }
  // Waits until P1 to P19, the nineteen nearest, all have slots.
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
  // Nineteen distinct slot numbers: no slot is shared.
  EXPECT_EQ(slots.size(), 19u);

  // Many re-choices later, with P20 a little nearer than P19: nothing moved.
  const std::size_t recordsBefore = receiver->records.size();
  // others[19] is P20. At 10.94 it is nearer than P19 at 10.95 by only 0.01 degrees, and no record
  // arriving within 500 ms shows no slot changed hands.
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
  // The closing message ends alpha's session, and the server closes its connection.
  alpha->sendLine(buildClosingMessage(101));
  ASSERT_TRUE(alpha->waitForClose());
  EXPECT_TRUE(server.waitForLog("logout client 101"));

  // A datagram for the slot after the logout is the one that puts the aircraft out of sight.
  ASSERT_TRUE(bravo->waitFor([&] { return bravo->datagramsFor(slot).size() > datagramsBefore; }));
  const std::vector<ReceivedRecord> blanks = {{slot, kCallsignRecord, "BLANK"},
                                              {slot, kCrewRecord, "BLANK"},
                                              {slot, kModelRecord, "BLANK"}};
  const std::vector<ReceivedRecord> records = bravo->recordsFor(slot);
  ASSERT_GE(records.size(), 3u);
  // The last three records blank callsign, crew and model.
  EXPECT_EQ(std::vector(records.end() - 3, records.end()), blanks);

  const std::string gone = bravo->datagramsFor(slot).back();
  const std::optional<DatagramHead> head = parseDatagramHead(gone);
  ASSERT_TRUE(head);
  const PositionFields fields = parsePositionFields(head->rest);
  // Every group of fields parses, so the blanking position is well formed.
  EXPECT_TRUE(std::all_of(fields.groupMatched.begin(), fields.groupMatched.end(), [](bool matched) {
    return matched;
  })) << gone;
  std::string ownLatitude, ownLongitude;
  appendFloat(ownLatitude, "", 47.6f);
  appendFloat(ownLongitude, "", 8.6f);
  // The integer parts of its latitude and longitude differ from bravo's own, so the blanked
  // aircraft is not placed at the receiver.
  EXPECT_NE(integerPart(fields.text[position::kLatitude]), integerPart(ownLatitude)) << gone;
  EXPECT_NE(integerPart(fields.text[position::kLongitude]), integerPart(ownLongitude)) << gone;
  // Elevation and local Y both far below the ground.
  EXPECT_LT(parseFloat(fields.text[position::kElevation]), -100000.0f)
      << "far below the ground: " << gone;
  EXPECT_LT(parseFloat(fields.text[position::kLocalY]), -100000.0f) << "local frame too: " << gone;
}

TEST(RelayLive, CrewMembersAndObserversAreNeverShownButReceive) {
  ServerProcess server(kFastTicks);
  // CAPTAIN sits in seat 0 of crew ALPHA, MEMBER in seat 1 far away, and UNNAMED in seat 2 of a
  // crew with an empty name.
  auto captain = pilotAt(server, 1, "CAPTAIN", 47.0f, 8.0f, "ALPHA", 0);
  auto solo = pilotAt(server, 2, "SOLO", 47.0f, 8.02f);
  // The member reports from far away: it still gets its own pilot.
  auto member = pilotAt(server, 3, "MEMBER", 20.0f, 20.0f, "ALPHA", 1);
  auto unnamed = pilotAt(server, 4, "UNNAMED", 47.0f, 8.03f, "", 2);
  auto observer = loggedIn(server, 5);
  observer->identifyAsObserver("WATCHER");
  observer->report(47.0f, 8.01f, 1000.0f, true);

  ASSERT_TRUE(seesCallsign(*member, "CAPTAIN"));
  // Record 1 of the identity is the crew record, so the member sees the captain tagged with crew
  // ALPHA.
  EXPECT_EQ(member->recordsFor(member->slotOf("CAPTAIN"))[1],
            (ReceivedRecord{member->slotOf("CAPTAIN"), kCrewRecord, "ALPHA"}));
  ASSERT_TRUE(seesCallsign(*observer, "CAPTAIN"));
  ASSERT_TRUE(seesCallsign(*observer, "SOLO"));
  ASSERT_TRUE(seesCallsign(*solo, "CAPTAIN"));
  EXPECT_EQ(solo->recordsFor(solo->slotOf("CAPTAIN"))[1].payload, "ALPHA");

  // After each settles for 200 ms, nobody holds a slot for a crew member in a seat above 0, the
  // unnamed seat or the observer.
  for (TestPilot* pilot :
       {captain.get(), solo.get(), member.get(), unnamed.get(), observer.get()}) {
    pilot->settle(200ms);
    for (const char* hidden : {"MEMBER", "UNNAMED", "WATCHER"}) {
      EXPECT_EQ(pilot->slotOf(hidden), 0) << pilot->clientId() << " sees " << hidden;
    }
  }
  // SOLO is near the captain but not near the member at 20,20.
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
      // The last record each receiver holds must be exactly this chat line, on slot 0.
      EXPECT_TRUE(receiver->waitFor([&] {
        return !receiver->records.empty() &&
               receiver->records.back() == ReceivedRecord{0, kChatRecord, c.payload};
      })) << receiver->clientId()
          << " for " << c.text;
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
  // Alpha's positions must already be arriving before the spoofed ones are sent.
  ASSERT_TRUE(bravo->waitFor([&] {
    alpha->report(47.0f, 8.0f);
    return !bravo->datagramsFor(slot).empty();
  }));
  // Elevation 4242 marks the spoofed report, so any datagram that carries it can be found.
  const std::string spoofed =
      buildPositionMessage(101, TestPilot::sampleAt(47.0f, 8.0f, 4242.0f), 0);
  for (const char* address : {"127.0.0.2", "127.0.0.1"}) {  // another host; another port
    TestPilot impostor(server.port(), 999, address);
    impostor.sendDatagram(spoofed);
  }
  EXPECT_TRUE(server.waitForLog("not the client's address"));
  // Once a genuine report with elevation 1111 arrives, the spoofed datagrams have had their chance
  // to be relayed.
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
  // A login timeout of 0.3 seconds ends the case that never logs in quickly.
  ServerProcess server({"--slot-interval", "0.05", "--login-timeout", "0.3"});
  auto alpha = pilotAt(server, 101, "ALPHA", 47.0f, 8.0f);
  auto bravo = pilotAt(server, 102, "BRAVO", 47.1f, 8.0f);
  ASSERT_TRUE(seesCallsign(*bravo, "ALPHA"));

  struct Case {
    const char* name;
    std::function<void(TestPilot&)> misbehave;
    bool closed;
    const char* logged;
  };
  const Case cases[] = {
      {"malformed lines after login",
       [](TestPilot& x) {
         x.login();
         // Garbage, empty and control-character lines, a PLANE line under client number 7 and a
         // CREWID with a seat that is no number: each is ignored, and the session stays open.
         x.sendLine("garbage\n\n\x01\x02|\n7|PLANE|not mine\n200|CREWID|A|x|\n");
       },
       false, "malformed line ignored"},
      {"an endless line",
       [](TestPilot& x) {
         x.login();
         // 10000 bytes without a line feed go past the 2048-byte line limit, so the connection
         // ends.
         x.sendLine(std::string(10000, 'x'));
       },
       true, "line longer than the limit of 2048 bytes"},
      {"never logging in", [](TestPilot&) {}, true, "no login within"},
      {"a first line that is no login", [](TestPilot& x) { x.sendLine("200|CALLSIGN|X|\n"); }, true,
       "first line is not a login"},
  };
  for (const Case& c : cases) {
    // Each case reuses client number 200, which works because each case's session has ended before
    // the next begins.
    TestPilot x(server.port(), 200);
    c.misbehave(x);
    EXPECT_TRUE(server.waitForLog(c.logged)) << c.name;
    if (c.closed) {
      EXPECT_TRUE(x.waitForClose()) << c.name;
    } else {
      x.settle(100ms);
      EXPECT_FALSE(x.closed) << c.name;
      // The connection that stayed open is closed by its own closing message, freeing number 200.
      x.sendLine(buildClosingMessage(200));
      EXPECT_TRUE(x.waitForClose()) << c.name;
    }
    EXPECT_TRUE(chatEchoes(*bravo, std::string("after ") + c.name)) << c.name;
    // After each case chat still echoes, and alpha's position still reaches bravo.
    EXPECT_TRUE(alpha->reaches(*bravo, 47.0f, 8.0f)) << c.name;
    ASSERT_TRUE(server.running()) << server.log();
  }
}

// Three lines read in one go queue more text for each client than the output cap before any of
// it is written: clients that read are not slow for that.
TEST(RelayLive, AReaderThatKeepsUpIsNeverTakenForSlow) {
  // Each line carries over 600 bytes of text, so three lines queue more than the 1024-byte cap per
  // client. The chat budget is raised so none is capped.
  ServerProcess server({"--max-output-bytes", "1024", "--chat-lines-per-address", "100"});
  auto alpha = loggedIn(server, 101);
  auto bravo = loggedIn(server, 102);
  const std::string text(600, 'x');
  alpha->sendLine(buildChatMessage(101, text + "1") + buildChatMessage(101, text + "2") +
                  buildChatMessage(101, text + "3"));
  for (TestPilot* pilot : {alpha.get(), bravo.get()}) {
    EXPECT_TRUE(pilot->waitFor([&] {
      return !pilot->records.empty() && pilot->records.back().payload.ends_with(text + "3");
    })) << pilot->clientId();
    // All three lines arrive, one record each.
    EXPECT_EQ(pilot->records.size(), 3u) << pilot->clientId();
    EXPECT_FALSE(pilot->closed);
  }
  EXPECT_EQ(server.log().find("slow reader"), std::string::npos) << server.log();
}

TEST(RelayLive, SilentSessionsEnd) {
  ServerProcess server({"--silence-timeout", "0.3", "--slot-interval", "0.05"});
  TestPilot pilot(server.port(), 7);
  // After its login the pilot sends nothing, so the 0.3-second silence timeout ends it.
  pilot.login();
  EXPECT_TRUE(pilot.waitForClose());
  EXPECT_TRUE(server.waitForLog("logout client 7 (127.0.0.1:"));
  EXPECT_TRUE(server.waitForLog("silent for"));
}

TEST(RelayLive, AFullServerTurnsNewConnectionsAwayWithALine) {
  // One session in all: the second connection is refused before it logs in.
  ServerProcess server({"--max-sessions", "1"});
  auto first = loggedIn(server, 1);
  TestPilot second(server.port(), 2);
  EXPECT_TRUE(second.waitForClose());
  // The refused client gets one chat record with the reason before it is closed.
  ASSERT_EQ(second.records.size(), 1u);
  EXPECT_NE(second.records[0].payload.find("refused: server full (1 connections)"),
            std::string::npos);
  EXPECT_TRUE(server.waitForLog("refused: server full (1 connections)"));
  EXPECT_TRUE(chatEchoes(*first, "alone"));
}

// The attacks the relay is built to hold out against, each at small scale on a server of its own
// beside two honest pilots: whatever the attack, they keep getting each other's positions, every
// position anyone gets is made of finite numbers, and the server's counters name what it dropped
// or refused.
namespace attacks {

std::string accounts() {
  // The three honest users, plus m1 to m40 with password "evil" for the attackers.
  std::string lines = "ann:wings\nbob:rudder\ncarol:cabin\n";
  for (int n = 1; n <= 40; ++n) lines += "m" + std::to_string(n) + ":evil\n";
  return lines;
}

// message with its field-th value (1 to 42) replaced by text.
std::string withValue(const std::string& message, int field, const std::string& text) {
  // Starts after "|LOC|" and skips field − 1 bars. For the last value find gives npos, so min
  // makes end the message's size; field 1 starts right after "|LOC|".
  std::size_t start = message.find("|LOC|") + 5;
  for (int i = 1; i < field; ++i) start = message.find('|', start) + 1;
  const std::size_t end = std::min(message.find('|', start), message.size());
  return message.substr(0, start) + text + message.substr(end);
}

bool allFinite(const std::string& datagram) {
  // A CR, LF or NUL anywhere fails the datagram before its values are read.
  if (datagram.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  const std::optional<DatagramHead> head = parseDatagramHead(datagram);
  if (!head) return false;
  const PositionFields fields = parsePositionFields(head->rest);
  // Every value must parse to a finite number.
  return std::all_of(fields.text.begin(), fields.text.end(),
                     [](std::string_view text) { return std::isfinite(parseFloat(text)); });
}

struct Scene {
  ServerProcess& server;
  TestPilot& alpha;
  TestPilot& bravo;
  // The attackers live as long as the Scene; the server and honest pilots are the test's own.
  std::vector<std::unique_ptr<TestPilot>> attackers;

  // Attacker n: client number 1000 + n, user m<n>, from address; logs in, waits for nothing.
  TestPilot& attacker(int n, const std::string& address, int receiveBufferBytes = 0) {
    attackers.push_back(
        std::make_unique<TestPilot>(server.port(), 1000 + n, address, receiveBufferBytes));
    attackers.back()->login("m" + std::to_string(n), "evil");
    return *attackers.back();
  }
  bool loggedIn(const TestPilot& pilot) {
    return server.waitForLog("login client " + std::to_string(pilot.clientId()) + " user");
  }
  // Both honest pilots report until until() holds (a session quiet for long would end).
  bool keepFlyingUntil(const std::function<bool()>& until) {
    return bravo.waitFor([&] {
      alpha.report(47.0f, 8.0f);
      bravo.report(47.1f, 8.0f);
      return until();
    });
  }
};

// One attack: extra server options, the counters it must raise by at least a given count, and
// optionally an address whose log lines must stay at most logLinesAtMost.
struct Attack {
  const char* name;
  std::vector<std::string> options;
  std::function<void(Scene&)> attack;
  std::vector<std::pair<const char*, std::uint64_t>> counted;  // counter, at least
  const char* attackerAddress = nullptr;  // whose log lines stay few however many attempts
  std::size_t logLinesAtMost = 0;
};

const Attack kAttacks[] = {
    {"chat from many sessions of one address",
     {},
     [](Scene& s) {
       for (int n = 1; n <= 10; ++n) {
         TestPilot& x = s.attacker(n, "127.0.0.2");
         for (int i = 0; i < 5; ++i) x.sendLine(buildChatMessage(x.clientId(), "spam"));
       }
     },
     {{"chat-capped", 40}}},
    {"chat from many addresses",
     {"--chat-deliveries-per-second", "40"},
     [](Scene& s) {
       // 40 chat lines from ten addresses, with chat deliveries limited to 40 a second; at least
       // 20 must be capped.
       for (int n = 1; n <= 10; ++n) {
         TestPilot& x = s.attacker(n, "127.0.0." + std::to_string(10 + n));
         for (int i = 0; i < 4; ++i) x.sendLine(buildChatMessage(x.clientId(), "spam"));
       }
     },
     {{"chat-capped", 20}}},
    {"sessions filling one address",
     {"--max-sessions-per-address", "4"},
     [](Scene& s) {
       // Twelve sessions against a cap of four per address: eight refusals are counted as
       // address-full.
       for (int n = 1; n <= 12; ++n) s.attacker(n, "127.0.0.3");
       TestPilot& last = *s.attackers.back();
       // The last attacker is among the refused, and its one record gives the reason.
       EXPECT_TRUE(last.waitForClose());
       EXPECT_TRUE(!last.records.empty() &&
                   last.records[0].payload.find("holds 4 connections already") !=
                       std::string::npos);
     },
     {{"address-full", 8}},
     "127.0.0.3",
     5},  // four logins and one refusal
    {"a reader that never reads",
     {"--max-output-bytes", "4096", "--chat-lines-per-address", "1000", "--max-lines-per-second",
      "1000"},
     [](Scene& s) {
       // A 4096-byte receive buffer on a client that never reads, with the output cap at 4096
       // bytes and the line and chat budgets raised so every line goes out to it.
       s.attacker(1, "127.0.0.4", 4096);
       // Each line waits for its echo at both honest pilots, so only the attacker lags.
       const std::string line(1000, 'c');
       // Sends lines of 1000 bytes until the server counts a slow reader, at most 2000 lines.
       for (int i = 0; i < 2000 && s.server.counted("slow-reader") == 0; ++i) {
         const std::size_t alphaWants = s.alpha.records.size() + 1;
         const std::size_t bravoWants = s.bravo.records.size() + 1;
         s.alpha.sendLine(buildChatMessage(s.alpha.clientId(), line));
         ASSERT_TRUE(s.alpha.waitFor([&] { return s.alpha.records.size() >= alphaWants; }));
         ASSERT_TRUE(s.bravo.waitFor([&] { return s.bravo.records.size() >= bravoWants; }));
       }
     },
     {{"slow-reader", 1}}},
    {"sessions that fall silent",
     {"--silence-timeout", "1"},
     [](Scene& s) {
       for (int n = 1; n <= 20; ++n) {
         // Each attacker connects from an address of its own in 127.0.1.x.
         TestPilot& x = s.attacker(n, "127.0.1." + std::to_string(n));
         ASSERT_TRUE(s.loggedIn(x));
         x.identify("M" + std::to_string(n), "Aircraft/m.acf");
         x.report(10.0f, 10.0f + 0.01f * n);  // once, far from the honest pilots
       }
       // Alpha's position still reaches bravo while all twenty are present.
       EXPECT_TRUE(s.alpha.reaches(s.bravo, 47.0f, 8.0f)) << "while they are there";
       // The honest pilots keep reporting so only the attackers go silent; the one-second timeout
       // must count twenty silent sessions.
       EXPECT_TRUE(s.keepFlyingUntil([&] { return s.server.counted("silent") >= 20; }));
     },
     {{"silent", 20}}},
    {"junk datagrams",
     {},
     [](Scene& s) {
       TestPilot& x = s.attacker(1, "127.0.0.5");
       ASSERT_TRUE(s.loggedIn(x));
       x.identify("JUNK", "Aircraft/j.acf");
       const std::string report =
           buildPositionMessage(x.clientId(), TestPilot::sampleAt(47.05f, 8.0f, 1.0f), 0);
       // The first five are bad values (NaN, −inf, past float range, CR LF, NUL); then an oversize
       // record, a malformed datagram, an unknown client number and alpha's number from the
       // attacker's address.
       const std::vector<std::string> junk = {
           withValue(report, 7, "nan"),
           withValue(report, 8, "-inf"),
           withValue(report, 9, "1e39"),
           withValue(report, 4, "1\r\n2"),
           withValue(report, 5, std::string("1\0", 2)),
           withValue(report, 10, "0." + std::string(1350, '1')),  // a record past 1400 bytes
           "hello",
           buildPositionMessage(9999, TestPilot::sampleAt(47.0f, 8.0f, 1.0f), 0),
           buildPositionMessage(s.alpha.clientId(), TestPilot::sampleAt(47.0f, 8.0f, 1.0f), 0),
       };
       // Ten rounds of each; the counts listed below are lower bounds.
       for (int round = 0; round < 10; ++round) {
         for (const std::string& datagram : junk) x.sendDatagram(datagram);
       }
     },
     {{"bad-values", 5}, {"oversize", 1}, {"malformed", 10}, {"unknown", 10}, {"spoofed", 10}},
     "127.0.0.5",
     6},  // its login, and one line for each of the five kinds of junk
    {"a datagram from another port before the pilot's first",
     {},
     [](Scene& s) {
       TestPilot carol(s.server.port(), 103, "127.0.0.6");
       carol.login("carol", "cabin");
       ASSERT_TRUE(s.loggedIn(carol));
       carol.identify("CAROL", "Aircraft/c.acf");
       // Same address and client number as carol but another UDP port, sending before carol's
       // first report; carol's own later reports must still reach bravo.
       TestPilot impostor(s.server.port(), 103, "127.0.0.6");
       impostor.sendDatagram(buildPositionMessage(103, TestPilot::sampleAt(47.02f, 8.0f, 1.0f), 0));
       EXPECT_TRUE(carol.reaches(s.bravo, 47.02f, 8.0f));
     },
     {{"wrong-port", 1}, {"port-changes", 1}}},
    {"password guessing",
     {},
     [](Scene& s) {
       for (int i = 0; i < 12; ++i) {
         TestPilot guess(s.server.port(), 200 + i, "127.0.0.7");
         guess.login("ann", "guess" + std::to_string(i));
         EXPECT_TRUE(guess.waitForClose());
       }
       EXPECT_FALSE(s.alpha.closed) << "a wrong password takes no session over";
     },
     {{"bad-login", 4}, {"logins-barred", 1}},
     "127.0.0.7",
     2},
    {"a flood of empty lines",
     {},
     [](Scene& s) {
       TestPilot& x = s.attacker(1, "127.0.0.8");
       ASSERT_TRUE(s.loggedIn(x));
       // 100000 empty lines in one write; at least 90000 must be counted as lines-capped.
       x.sendLine(std::string(100000, '\n'));
     },
     {{"lines-capped", 90000}},
     "127.0.0.8",
     3},  // its login, the blank lines within its rate, and the lines it lost
    {"connections opened and closed at once",
     {},
     [](Scene& s) {
       for (int i = 0; i < 300; ++i) TestPilot(s.server.port(), 300, "127.0.0.9");
     },
     {},
     "127.0.0.9",
     1},
};

TEST(RelayLive, HonestPilotsKeepFlyingUnderEachAttack) {
  TemporaryFolder folder;
  const std::string accountsFile = folder.write("accounts", accounts(), 0600).string();
  for (const Attack& a : kAttacks) {
    SCOPED_TRACE(a.name);
    // Short slot and statistics intervals make slot changes and counter updates appear within the
    // test's waits.
    std::vector<std::string> options = {"--accounts", accountsFile,       "--slot-interval",
                                        "0.05",       "--stats-interval", "0.1"};
    options.insert(options.end(), a.options.begin(), a.options.end());
    ServerProcess server(options);
    auto alpha = loggedIn(server, 101, "ann", "wings");
    auto bravo = loggedIn(server, 102, "bob", "rudder");
    alpha->identify("ALPHA", "C:\\Sim\\Aircraft\\Test\\ALPHA.acf");
    bravo->identify("BRAVO", "C:\\Sim\\Aircraft\\Test\\BRAVO.acf");
    bravo->report(47.1f, 8.0f);
    // The honest pilots reach each other before the attack, so a failure afterwards comes from the
    // attack.
    ASSERT_TRUE(alpha->reaches(*bravo, 47.0f, 8.0f));

    Scene scene{server, *alpha, *bravo, {}};
    a.attack(scene);

    EXPECT_TRUE(alpha->reaches(*bravo, 47.0f, 8.0f));
    EXPECT_TRUE(bravo->reaches(*alpha, 47.1f, 8.0f));
    // waitForCount waits for the counter to reach at least the wanted value.
    for (const auto& [counter, atLeast] : a.counted) {
      EXPECT_TRUE(server.waitForCount(counter, atLeast))
          << counter << "=" << server.counted(counter) << ", wanted " << atLeast;
    }
    for (const TestPilot* pilot : {alpha.get(), bravo.get()}) {
      // Every datagram an honest pilot received during the whole run, not just the latest, must
      // hold only finite values.
      for (const std::string& datagram : pilot->datagrams) {
        EXPECT_TRUE(allFinite(datagram)) << datagram;
      }
    }
    if (a.attackerAddress) {
      // Lines that tell the count of those held back come later, once per interval and kind.
      std::istringstream log(server.log());
      std::size_t lines = 0;
      for (std::string line; std::getline(log, line);) {
        // Counts every log line that names the attacker's address, leaving out the summaries of
        // lines held back.
        if (line.find(a.attackerAddress) != std::string::npos &&
            line.find("such lines held back)") == std::string::npos) {
          ++lines;
        }
      }
      EXPECT_LE(lines, a.logLinesAtMost) << server.log();
    }
    // The server must still be running after each attack.
    ASSERT_TRUE(server.running()) << server.log();
  }
}

}  // namespace attacks

}  // namespace
}  // namespace skyweave::server::testing
