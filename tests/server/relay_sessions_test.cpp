// Sessions with a clock of their own: admission per server and per address, logins that keep
// failing, takeover of a user's session, the line and chat budgets, and how identities go out.
#include "relay_fixture.h"

namespace skyweave::server::testing {
namespace {

using std::chrono::milliseconds;

bool hasText(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST_F(RelayFixture, ConnectionsBeyondTheServersOrAnAddresssShareAreRefusedWithALine) {
  options_.maxSessions = 4;
  options_.maxSessionsPerAddress = 2;
  const auto shared = addressOf(1);
  connect(1, shared, 1001);
  connect(2, shared, 1002);
  connect(3, shared, 1003);
  EXPECT_TRUE(closed(3));
  EXPECT_TRUE(hasText(textTo(3), "its address holds 2 connections already")) << textTo(3);
  EXPECT_FALSE(closed(1) || closed(2));

  relay().connectionLost(2, "stream closed", now_);
  connect(4, shared, 1004);
  EXPECT_FALSE(closed(4)) << "a place of the address came free";

  connect(5, addressOf(5), 1005);
  connect(6, addressOf(6), 1006);
  connect(7, addressOf(7), 1007);
  EXPECT_FALSE(closed(6));
  EXPECT_TRUE(closed(7));
  EXPECT_TRUE(hasText(textTo(7), "server full (4 connections)")) << textTo(7);
  EXPECT_EQ(relay().counters().refused[static_cast<int>(Refusal::AddressFull)], 1u);
  EXPECT_EQ(relay().counters().refused[static_cast<int>(Refusal::ServerFull)], 1u);
}

// A few failures are free; then each bars the address's logins twice as long as the one before,
// right password or not; other addresses log in all the while; a success wipes the slate.
TEST_F(RelayFixture, LoginsFromAnAddressThatKeepsFailingAreBarredForLongerEachTime) {
  useAccounts({"ann"});
  const auto guesser = addressOf(1);
  ConnectionId next = 1;
  auto attempt = [&](const asio::ip::address& address, const std::string& password) {
    const ConnectionId id = next++;
    connect(id, address, static_cast<unsigned short>(1000 + id));
    login(id, static_cast<int>(id), "ann", password);
    const bool accepted = !closed(id);
    if (accepted) relay().connectionLost(id, "done", now_);
    return std::pair{accepted, textTo(id)};
  };
  for (int failure = 1; failure <= kFreeLoginFailures; ++failure) {
    EXPECT_TRUE(hasText(attempt(guesser, "guess").second, "wrong user or password")) << failure;
  }
  Clock::duration bar = kFirstLoginBar;
  for (int round = 0; round < 3; ++round, bar *= 2) {
    EXPECT_TRUE(hasText(attempt(guesser, "guess").second, "wrong user or password"));
    now_ += bar - milliseconds(10);
    const auto [barred, notice] = attempt(guesser, "pw-ann");
    EXPECT_FALSE(barred) << "round " << round;
    EXPECT_TRUE(hasText(notice, "too many failed logins")) << notice;
    EXPECT_TRUE(attempt(addressOf(2), "pw-ann").first) << "another address";
    now_ += milliseconds(10);
  }
  EXPECT_TRUE(attempt(guesser, "pw-ann").first);
  EXPECT_TRUE(hasText(attempt(guesser, "guess").second, "wrong user or password"));
  EXPECT_TRUE(attempt(guesser, "pw-ann").first) << "failures start from zero after a success";
  EXPECT_EQ(relay().counters().refused[static_cast<int>(Refusal::LoginsBarred)], 3u);
}

// Until its password is right a client learns nothing about other sessions; the refusal does not
// even say whether the user exists.
TEST_F(RelayFixture, APasswordComesBeforeAnyWordAboutClientNumbers) {
  useAccounts({"ann", "bob"});
  connect(1);
  login(1, 7, "ann", "pw-ann");
  ASSERT_FALSE(closed(1));
  const struct {
    int clientId;
    const char* user;
    const char* password;
    const char* told;
  } cases[] = {
      {7, "bob", "wrong", "wrong user or password"},
      {7, "carl", "pw-carl", "wrong user or password"},
      {7, "bob", "pw-bob", "client number in use"},
  };
  ConnectionId id = 10;
  for (const auto& c : cases) {
    connect(id, addressOf(static_cast<int>(id)), 1000);
    login(id, c.clientId, c.user, c.password);
    EXPECT_TRUE(closed(id)) << c.told;
    EXPECT_TRUE(hasText(textTo(id), c.told)) << textTo(id);
    ++id;
  }
}

// A link that died without a word leaves a session behind; its user logging in again, from
// anywhere, with the same or another client number, takes it over. A wrong password does not.
TEST_F(RelayFixture, ALoginOfTheSameUserTakesItsSessionOver) {
  useAccounts({"u1", "u2"});
  addPilot(1, 47.0f);
  addPilot(2, 47.1f);
  advance(milliseconds(1));
  advance(kSlotEntryGrace);

  connect(3, addressOf(33), 3333);
  login(3, 2, "u2", "wrong");
  EXPECT_TRUE(closed(3));
  EXPECT_FALSE(closed(2));

  connect(4, addressOf(44), 4444);
  login(4, 2, "u2", "pw-u2");
  EXPECT_FALSE(closed(4));
  EXPECT_TRUE(closed(2));
  EXPECT_TRUE(hasText(textTo(2), "taken over by a new login from 127.1.0.44:4444")) << textTo(2);
  EXPECT_TRUE(hasText(textTo(1), "|c|BLANK")) << "the old session left pilot 1's table";
  EXPECT_EQ(relay().counters().takenOver, 1u);

  // The new session's reports come from its own address and are relayed.
  identify(4, 2);
  datagram("2" + std::string(kPositionKeyword) + "|" + valuesOf(47.1f, 555.0f), addressOf(44),
           4445);
  advance(std::chrono::seconds(1));  // pilot 1 chooses again
  advance(kSlotEntryGrace);
  datagram("2" + std::string(kPositionKeyword) + "|" + valuesOf(47.1f, 666.0f), addressOf(44),
           4445);
  ASSERT_FALSE(deliveredTo(1).empty());
  EXPECT_NE(deliveredTo(1).back().find("|666|"), std::string::npos);
  EXPECT_EQ(relay().counters().droppedSpoofed, 0u);
}

// On an open server a pilot whose link died comes back: its new login, from the same address,
// takes over the session whose stream has been silent (however lively its reports), while a
// login from elsewhere, or one while the stream still speaks, is refused as before.
TEST_F(RelayFixture, ALoginTakesOverTheSessionOfItsNumberWhoseStreamFellSilent) {
  addPilot(1, 47.0f);
  struct Attempt {
    const char* name;
    asio::ip::address address;
    milliseconds streamSilentFor;
    bool takesOver;
  };
  const Attempt attempts[] = {
      {"another address", addressOf(33), kStreamSilenceBeforeTakeOver, false},
      {"stream still speaking", addressOf(1), milliseconds(100), false},
      {"same address, silent stream", addressOf(1), kStreamSilenceBeforeTakeOver, true},
  };
  ConnectionId next = 10;
  for (const Attempt& attempt : attempts) {
    line(1, "1|CALLSIGN|P|");  // the stream speaks
    // Reports keep coming while the stream is silent: they never make it look alive.
    const auto silentUntil = now_ + attempt.streamSilentFor;
    while (now_ < silentUntil) {
      advance(milliseconds(100));
      report(1, 47.0f, 0.0f);
    }
    const ConnectionId id = next++;
    connect(id, attempt.address, static_cast<unsigned short>(31000 + id));
    login(id, 1, "u1", "pw-u1");
    EXPECT_EQ(closed(id), !attempt.takesOver) << attempt.name;
    EXPECT_EQ(closed(1), attempt.takesOver) << attempt.name;
  }
  EXPECT_TRUE(hasText(textTo(1), "taken over by a new login from 127.1.0.1:")) << textTo(1);
  EXPECT_EQ(relay().counters().takenOver, 1u);
}

TEST_F(RelayFixture, ChatIsCappedPerAddressAndForTheWholeServer) {
  options_.chatLinesPerAddress = 1.0;      // bursts of 2
  options_.chatDeliveriesPerSecond = 4.5;  // bursts of 9: three lines to the three pilots
  for (int n = 1; n <= 3; ++n) addPilot(n, 47.0f);
  auto chat = [&](int n, const std::string& text) {
    line(n, std::to_string(n) + "|MESSAGE|" + text);
  };
  auto heard = [&](const std::string& text) { return hasText(textTo(3), ": " + text + "\n"); };

  chat(1, "one");
  chat(1, "two");
  chat(1, "three");  // over its address's burst
  chat(1, "four");
  EXPECT_TRUE(heard("one") && heard("two"));
  EXPECT_FALSE(heard("three") || heard("four"));
  const std::string notice = "too much chat from your address";
  EXPECT_TRUE(hasText(textTo(1), notice));
  EXPECT_EQ(textTo(1).find(notice), textTo(1).rfind(notice)) << "told once, not per line";

  chat(2, "five");  // the server's last three deliveries
  chat(3, "six");
  EXPECT_TRUE(heard("five"));
  EXPECT_FALSE(heard("six"));
  EXPECT_TRUE(hasText(textTo(3), "too much chat on the server"));

  now_ += std::chrono::seconds(1);
  chat(3, "seven");
  EXPECT_TRUE(heard("seven"));
  EXPECT_EQ(relay().counters().chatCapped, 3u);
}

// Lines past the client's rate are dropped, blank ones too, and its stream is left unread until
// the rate allows another.
TEST_F(RelayFixture, LinesOverTheRatePauseTheStream) {
  options_.maxLinesPerSecond = 10.0;  // bursts of 20
  addPilot(1, 47.0f);
  now_ += std::chrono::seconds(5);
  EXPECT_EQ(relay().readPause(1, now_), Clock::duration::zero());
  for (int i = 0; i < 25; ++i) line(1, "");
  EXPECT_EQ(relay().counters().linesCapped, 5u);
  const Clock::duration pause = relay().readPause(1, now_);
  EXPECT_GT(pause, milliseconds(90));
  EXPECT_LE(pause, milliseconds(101));
  now_ += pause;
  EXPECT_EQ(relay().readPause(1, now_), Clock::duration::zero());
}

// A simulator loading scenery or an aircraft runs no callbacks for minutes; its session waits for
// it, though not for ever.
TEST_F(RelayFixture, ASessionSilentForMinutesIsKeptUntilItsLimit) {
  addPilot(1, 47.0f);
  for (int second = 0; second < 90; ++second) advance(std::chrono::seconds(1));
  EXPECT_FALSE(closed(1));
  now_ = Clock::time_point{} + std::chrono::minutes(10);
  advance(milliseconds(1));
  EXPECT_TRUE(closed(1));
  EXPECT_EQ(relay().counters().endedSilent, 1u);
}

TEST_F(RelayFixture, ACallsignOfBlankIsNotTakenForAnEmptyOne) {
  addPilot(1, 47.0f);
  connect(2);
  login(2, 2, "u2", "pw");
  identify(2, "BLANK");
  report(2, 47.1f, 0.0f);
  advance(milliseconds(1));
  EXPECT_TRUE(hasText(textTo(1), "|c|BLANK \n")) << textTo(1);
  line(2, "2|CALLSIGN||");
  EXPECT_TRUE(hasText(textTo(1), "|c|BLANK\n")) << "an empty callsign still is BLANK";
}

}  // namespace
}  // namespace skyweave::server::testing
