#include "prefs/preferences_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/temporary_folder.h"

namespace skyweave {
namespace {

namespace fs = std::filesystem;

Preferences somePreferences() {
  Preferences p;
  p.callsign = "N123";
  p.userID = "user";
  p.password = "pass=word";
  p.flightMode = 1;
  p.cockpitPosition = 2;
  p.crewID = "crew";
  p.connectAtStartup = 1;
  return p;
}

constexpr std::string_view kSomePreferencesFile =
    "callsign=N123;userID=user;password=pass=word;flightMode=1;cockpitPosition=2;crewID=crew;"
    "connectAtStartup=1;";

TEST(Preferences, ParsesPairsFromTheStart) {
  const Preferences before = somePreferences();
  struct Case {
    const char* text;
    void (*change)(Preferences&);  // what the text changes in `before`
  };
  const Case cases[] = {
      {"callsign=ABC;userID=u1;",
       [](Preferences& p) {
         p.callsign = "ABC";
         p.userID = "u1";
       }},
      {"callsign=A;\nuserID=u1;", [](Preferences& p) { p.callsign = "A"; }},
      {"callsign=A; userID=u1;password=p;",
       [](Preferences& p) {
         p.callsign = "A";
         p.password = "p";
       }},
      {"callsign=;", [](Preferences& p) { p.callsign = ""; }},
      {"callsign=a=b;", [](Preferences& p) { p.callsign = "a=b"; }},
      {"flightMode=x;cockpitPosition= 2x;connectAtStartup=-3;",
       [](Preferences& p) {
         p.flightMode = 0;
         p.cockpitPosition = 2;
         p.connectAtStartup = -3;
       }},
      {"flightMode=99999999999;", [](Preferences& p) { p.flightMode = INT_MAX; }},
      {"password=ab;cd;flightMode=0;crewID=c;",
       [](Preferences& p) {
         p.password = "ab";
         p.crewID = "c";
       }},
      {"callsign=A;callsign=B;", [](Preferences& p) { p.callsign = "B"; }},
      {"color=red;Callsign=X;callsign=A;", [](Preferences& p) { p.callsign = "A"; }},
      {"callsign=A;trailing text", [](Preferences& p) { p.callsign = "A"; }},
      {"server=127.0.0.1:5000;", [](Preferences& p) { p.server = "127.0.0.1:5000"; }},
      {"", [](Preferences&) {}},
  };
  for (const Case& c : cases) {
    Preferences parsed = before;
    parsePreferences(c.text, parsed);
    Preferences expected = before;
    c.change(expected);
    EXPECT_EQ(parsed, expected) << c.text;
  }
}

TEST(Preferences, FormatsTheSevenPairsAndTheServerOnlyWhenSet) {
  Preferences p = somePreferences();
  EXPECT_EQ(formatPreferences(p), kSomePreferencesFile);
  p.server = "example.net:49600";
  EXPECT_EQ(formatPreferences(p), std::string(kSomePreferencesFile) + "server=example.net:49600;");
  EXPECT_EQ(
      formatPreferences(Preferences{}),
      "callsign=;userID=;password=;flightMode=0;cockpitPosition=0;crewID=;connectAtStartup=0;");
}

class PreferencesFile : public ::testing::Test {
 protected:

  void writeRaw(std::string_view text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string readRaw() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Nothing but the preferences file may be left in the folder (no temporary files).
  bool folderHoldsOnlyTheFile() const {
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      if (entry.path() != file_) return false;
    }
    return true;
  }

  skyweave::testing::TemporaryFolder folder_;
  fs::path file_ = folder_ / "swprefs.txt";
};

TEST_F(PreferencesFile, AMissingFileLeavesTheSettings) {
  Preferences p = somePreferences();
  EXPECT_FALSE(readPreferencesFile(file_, p));
  EXPECT_EQ(p, somePreferences());
}

TEST_F(PreferencesFile, ReadsOnlyTheFirst999Bytes) {
  // The userID pair occupies bytes 991 to 1000: it straddles the limit and is lost.
  writeRaw("callsign=" + std::string(980, 'x') + ";userID=u1;crewID=c;");
  Preferences p;
  ASSERT_TRUE(readPreferencesFile(file_, p));
  EXPECT_EQ(p.callsign, std::string(980, 'x'));
  EXPECT_EQ(p.userID, "");
  EXPECT_EQ(p.crewID, "");
}

TEST_F(PreferencesFile, RoundTripsOwnerOnly) {
  writeRaw("old");
  ::chmod(file_.c_str(), 0644);
  for (std::string server : {"", "127.0.0.1:40000"}) {
    Preferences p = somePreferences();
    p.server = server;
    ASSERT_TRUE(writePreferencesFile(file_, p));
    EXPECT_EQ(readRaw(), formatPreferences(p));
    Preferences readBack;
    ASSERT_TRUE(readPreferencesFile(file_, readBack));
    EXPECT_EQ(readBack, p);
    struct stat status {};
    ASSERT_EQ(::stat(file_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600);
    EXPECT_TRUE(folderHoldsOnlyTheFile());
  }
}

TEST_F(PreferencesFile, SavingClampsNegativeModeAndSeat) {
  Preferences p = somePreferences();
  p.flightMode = -1;
  p.cockpitPosition = -5;
  ASSERT_TRUE(writePreferencesFile(file_, p));
  EXPECT_EQ(p.flightMode, 0);
  EXPECT_EQ(p.cockpitPosition, 0);
  EXPECT_NE(readRaw().find("flightMode=0;cockpitPosition=0;"), std::string::npos);

  p.flightMode = 5;
  p.cockpitPosition = 7;
  ASSERT_TRUE(writePreferencesFile(file_, p));
  EXPECT_NE(readRaw().find("flightMode=5;cockpitPosition=7;"), std::string::npos);
}

// Settings that would not read back as they are: the file and the settings stay as they were.
TEST_F(PreferencesFile, RefusesSettingsTheFileCannotHold) {
  writeRaw(kSomePreferencesFile);
  struct Case {
    const char* name;
    void (*change)(Preferences&);
  };
  const Case cases[] = {
      {"a password with a semicolon", [](Preferences& p) { p.password = "ab;cd"; }},
      {"a callsign with a line break", [](Preferences& p) { p.callsign = "N1\nN2"; }},
      {"more than is read back", [](Preferences& p) { p.crewID = std::string(990, 'c'); }},
  };
  for (const Case& c : cases) {
    Preferences p = somePreferences();
    p.flightMode = -1;
    c.change(p);
    const Preferences unsaved = p;
    EXPECT_FALSE(writePreferencesFile(file_, p)) << c.name;
    EXPECT_EQ(p, unsaved) << c.name;
    EXPECT_EQ(readRaw(), kSomePreferencesFile) << c.name;
  }
}

TEST_F(PreferencesFile, AFailedWriteLeavesTheOldFileAndTheSettings) {
  writeRaw(kSomePreferencesFile);
  Preferences p = somePreferences();
  p.callsign = "NEW";
  p.flightMode = -1;
  const Preferences unsaved = p;

  // The disk refuses the bytes: a file-size limit below the file's length.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limit{}, saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  limit = saved;
  limit.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  bool written = writePreferencesFile(file_, p);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(written);
  EXPECT_EQ(p, unsaved);
  EXPECT_EQ(readRaw(), kSomePreferencesFile);
  EXPECT_TRUE(folderHoldsOnlyTheFile());

  // The rename fails: the path names a folder.
  fs::path taken = folder_ / "taken";
  fs::create_directory(taken);
  EXPECT_FALSE(writePreferencesFile(taken, p));
  EXPECT_TRUE(fs::is_directory(taken));
  EXPECT_EQ(p, unsaved);
  fs::remove(taken);
  EXPECT_TRUE(folderHoldsOnlyTheFile());

  // Nothing can be created: the folder does not exist.
  EXPECT_FALSE(writePreferencesFile(folder_ / "missing" / "swprefs.txt", p));
  EXPECT_EQ(p, unsaved);
}

}  // namespace
}  // namespace skyweave
