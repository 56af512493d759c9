// The seal on the cluster's messages: only the key makes one, any change breaks it, and the
// replay guard takes each message of a relay's run once, a new run at once, and nothing stale.
#include "cluster_seal.h"

#include <gtest/gtest.h>

#include "cluster_replay_guard.h"
#include "support/temporary_folder.h"

namespace skyweave::server {
namespace {

// Thirty-two characters, the shortest a key file may hold according to the "at least 32" error
// below.
constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
constexpr std::uint64_t kNow = 1'800'000'000'000'000;  // microseconds of the Unix epoch

// Sealing and opening with the same object must give back the relay, this instance's nonce, the
// counter and the body unchanged.
TEST(ClusterSeal, OpensWhatTheKeySealedAndNothingChangedOrForged) {
  ClusterSeal east(kKey, "east");
  const std::string sealed = east.seal("skyweave.chat", "C|east\nhello", kNow);
  const UnsealResult opened = east.open("skyweave.chat", sealed);
  ASSERT_TRUE(opened.message);
  EXPECT_EQ(opened.message->relay, "east");
  EXPECT_EQ(opened.message->nonce, east.nonce());
  EXPECT_EQ(opened.message->counter, kNow);
  EXPECT_EQ(opened.message->body, "C|east\nhello");
  // Counters grow even when the clock does not.
  EXPECT_EQ(east.open("skyweave.chat", east.seal("skyweave.chat", "x", kNow)).message->counter,
            kNow + 1);

  // The cases below assume this layout of a sealed message: the tag fills the first 64 characters,
  // the nonce starts at 65, and a counter digit sits at 82.
  const std::size_t tagEnd = 64;
  auto changedAt = [&](std::size_t at) {
    std::string copy = sealed;
    // Swapping '1' and '2' keeps the character a digit, so the message still parses. The refusal
    // then comes from the tag (BadTag). A non-digit counter, by contrast, gives Untagged.
    copy[at] = copy[at] == '1' ? '2' : '1';
    return copy;
  };
  // A seal made with a different key but the same relay name must not open under kKey.
  ClusterSeal stranger("another key, just as long as the first", "east");
  struct Case {
    const char* name;
    std::string subject;
    std::string sealed;
    UnsealError error;
  };
  // Untagged means the text does not have a seal's shape. BadTag means it has the shape but fails
  // the check. The "another subject" case shows that the subject is covered by the tag.
  const Case cases[] = {
      {"untagged", "skyweave.chat", "C|east\nhello", UnsealError::Untagged},
      {"empty", "skyweave.chat", "", UnsealError::Untagged},
      {"tag cut short", "skyweave.chat", sealed.substr(1), UnsealError::Untagged},
      {"counter not a number", "skyweave.chat", sealed.substr(0, 82) + "x" + sealed.substr(83),
       UnsealError::Untagged},
      {"another subject", "skyweave.identity", sealed, UnsealError::BadTag},
      {"tag changed", "skyweave.chat", changedAt(0), UnsealError::BadTag},
      {"nonce changed", "skyweave.chat", changedAt(tagEnd + 1), UnsealError::BadTag},
      {"counter changed", "skyweave.chat", changedAt(tagEnd + 18), UnsealError::BadTag},
      {"relay changed", "skyweave.chat",
       sealed.substr(0, sealed.find(" east\n")) + " west\n" + "C|east\nhello", UnsealError::BadTag},
      {"body changed", "skyweave.chat", sealed + "!", UnsealError::BadTag},
      {"another key", "skyweave.chat", stranger.seal("skyweave.chat", "C|east\nhello", kNow),
       UnsealError::BadTag},
  };
  for (const Case& c : cases) {
    const UnsealResult result = east.open(c.subject, c.sealed);
    EXPECT_FALSE(result.message) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

// Two seals with the same key and relay draw different nonces, so a restarted relay starts a new
// run.
TEST(ClusterSeal, EachStartDrawsItsOwnNonce) {
  EXPECT_NE(ClusterSeal(kKey, "east").nonce(), ClusterSeal(kKey, "east").nonce());
}

// The key is written with a trailing line feed yet loads equal to kKey, so the line feed is not
// part of the key. Each refusal must give its reason in the error text.
TEST(ClusterSeal, KeyFileMustBeOwnerOnlyRegularAndLongEnough) {
  skyweave::testing::TemporaryFolder folder;
  std::string error;
  const auto key =
      loadClusterKey(folder.write("good", std::string(kKey) + "\n", 0600).string(), error);
  ASSERT_TRUE(key) << error;
  EXPECT_EQ(*key, kKey);
  struct Case {
    const char* name;
    std::string path;
    const char* errorMentions;
  };
  const Case cases[] = {
      {"missing", (folder / "missing").string(), "cannot be read"},
      {"readable by others", folder.write("open", kKey, 0644).string(), "chmod 600"},
      {"short", folder.write("short", "secret\n", 0600).string(), "at least 32"},
      {"a folder", folder.path().string(), "not a regular file"},
  };
  for (const Case& c : cases) {
    // The error is cleared so each search looks only at the text this case produced.
    error.clear();
    EXPECT_FALSE(loadClusterKey(c.path, error)) << c.name;
    EXPECT_NE(error.find(c.errorMentions), std::string::npos) << c.name << ": " << error;
  }
}

// The guard keeps state across the steps, so their order matters. A counter is taken once per
// relay and nonce. A new nonce with an earlier counter is a restart and is taken. The older nonce
// still takes higher counters. One second back is Fresh, while 31 seconds either way is Stale.
TEST(ReplayGuard, TakesEachMessageOnceANewRunAtOnceAndNothingStale) {
  using Verdict = ReplayGuard::Verdict;
  // Counters are microseconds, so a second is one million.
  constexpr std::uint64_t kSecond = 1'000'000;
  ReplayGuard guard;
  struct Step {
    const char* relay;
    const char* nonce;
    std::uint64_t counter;
    Verdict verdict;
  };
  const Step steps[] = {
      {"east", "aaaa", kNow, Verdict::Fresh},
      {"east", "aaaa", kNow + 1, Verdict::Fresh},
      {"east", "aaaa", kNow + 1, Verdict::Replayed},
      {"east", "aaaa", kNow, Verdict::Replayed},
      {"west", "aaaa", kNow, Verdict::Fresh},            // relays are kept apart
      {"east", "bbbb", kNow - kSecond, Verdict::Fresh},  // a restart
      {"east", "aaaa", kNow + 2, Verdict::Fresh},        // the earlier run, still in flight
      {"east", "bbbb", kNow - kSecond, Verdict::Replayed},
      {"east", "cccc", kNow - 31 * kSecond, Verdict::Stale},
      {"east", "cccc", kNow + 31 * kSecond, Verdict::Stale},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(guard.check(step.relay, step.nonce, step.counter, kNow), step.verdict)
        << step.relay << " " << step.nonce << " " << step.counter - kNow;
  }
}

}  // namespace
}  // namespace skyweave::server
