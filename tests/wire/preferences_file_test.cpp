#include "wire/preferences_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/temporary_folder.h"

namespace skyweave {
namespace {

namespace fs = std::filesystem;

// Whether no one but the file's owner may read it: mode 0600, or on Windows an access list whose
// every entry that allows anything is for the file's owner (or the system itself, which reads
// every file anyway).
bool onlyItsOwnerMayReadIt(const fs::path& file) {
#ifdef _WIN32
  PSID owner = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  BYTE system[SECURITY_MAX_SID_SIZE];
  DWORD systemSize = sizeof system;
  ACL_SIZE_INFORMATION size{};
  bool ownerOnly = acl != nullptr &&
                   CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize) &&
                   GetAclInformation(acl, &size, sizeof size, AclSizeInformation);
  for (DWORD i = 0; ownerOnly && i < size.AceCount; ++i) {
    ACCESS_ALLOWED_ACE* entry = nullptr;
    ownerOnly = GetAce(acl, i, reinterpret_cast<void**>(&entry)) &&
                (entry->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
                 EqualSid(&entry->SidStart, owner) || EqualSid(&entry->SidStart, system));
  }
  LocalFree(descriptor);
  return ownerOnly;
#else
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 && (status.st_mode & 0777) == 0600;
#endif
}

void setMode(const fs::path& file, unsigned mode) {
  fs::permissions(file, static_cast<fs::perms>(mode));
}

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
      {"modelMatching=0;", [](Preferences& p) { p.modelMatching = 0; }},
      {"motionSmoothing=0;", [](Preferences& p) { p.motionSmoothing = 0; }},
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

TEST(Preferences, FormatsTheSevenPairsAndTheOptionalOnesOnlyWhenSet) {
  Preferences p = somePreferences();
  EXPECT_EQ(formatPreferences(p), kSomePreferencesFile);
  p.server = "example.net:49600";
  EXPECT_EQ(formatPreferences(p), std::string(kSomePreferencesFile) + "server=example.net:49600;");
  p.modelMatching = 0;
  EXPECT_EQ(formatPreferences(p),
            std::string(kSomePreferencesFile) + "server=example.net:49600;modelMatching=0;");
  p.motionSmoothing = 0;
  EXPECT_EQ(formatPreferences(p),
            std::string(kSomePreferencesFile) +
                "server=example.net:49600;modelMatching=0;motionSmoothing=0;");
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
  setMode(file_, 0644);
  for (std::string server : {"", "127.0.0.1:40000"}) {
    Preferences p = somePreferences();
    p.server = server;
    p.modelMatching = server.empty() ? 1 : 0;
    ASSERT_TRUE(writePreferencesFile(file_, p));
    EXPECT_EQ(readRaw(), formatPreferences(p));
    Preferences readBack;
    ASSERT_TRUE(readPreferencesFile(file_, readBack));
    EXPECT_EQ(readBack, p);
    EXPECT_TRUE(onlyItsOwnerMayReadIt(file_));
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

#ifndef _WIN32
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
#endif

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

void writeSettingsFile(const fs::path& file, unsigned mode) {
  std::ofstream(file, std::ios::binary) << kSomePreferencesFile;
  setMode(file, mode);
}

// The file as the user left it: a file the plug-in may not both read and write is never
// replaced (a read-only file is the user's wish; one that could not be read has loaded as blanks
// that must not overwrite the stored settings), a link is written through to its target, and
// nothing but a regular file is opened, so that a FIFO cannot hold the simulator. (On Windows the
// read-only attribute stands for the mode; links and FIFOs are POSIX matters.)
TEST_F(PreferencesFile, RespectsTheStateTheUserLeftTheFileIn) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& file, const fs::path& target);
    bool reads;
    bool saves;
  };
  const Case cases[] = {
      {"read-only", [](const fs::path& f, const fs::path&) { writeSettingsFile(f, 0400); }, true,
       false},
      {"a directory", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }, false,
       false},
#ifndef _WIN32
      {"unreadable", [](const fs::path& f, const fs::path&) { writeSettingsFile(f, 0000); }, false,
       false},
      {"write-only", [](const fs::path& f, const fs::path&) { writeSettingsFile(f, 0200); }, false,
       false},
      {"a FIFO", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); }, false,
       false},
      {"a link to a settings file",
       [](const fs::path& f, const fs::path& target) {
         writeSettingsFile(target, 0600);
         fs::create_symlink(target, f);
       },
       true, true},
      {"a link to a FIFO",
       [](const fs::path& f, const fs::path& target) {
         ::mkfifo(target.c_str(), 0600);
         fs::create_symlink(target, f);
       },
       false, false},
#endif
  };
#ifdef _WIN32
  const bool privileged = false;
#else
  const bool privileged = ::geteuid() == 0;  // reads and writes whatever the mode says
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = folder_ / "stored" / "swprefs.txt";
    fs::create_directories(target.parent_path());
    c.make(file_, target);
    const fs::file_status before = fs::symlink_status(file_);

    Preferences loaded;
    const bool readsHere = c.reads || (privileged && fs::is_regular_file(file_));
    EXPECT_EQ(readPreferencesFile(file_, loaded), readsHere);
    EXPECT_EQ(loaded, readsHere ? somePreferences() : Preferences{});

    Preferences p = somePreferences();
    p.callsign = "NEW";
    const Preferences unsaved = p;
    EXPECT_EQ(writePreferencesFile(file_, p), c.saves);
    EXPECT_EQ(fs::symlink_status(file_).type(), before.type());
    EXPECT_EQ(fs::symlink_status(file_).permissions(), before.permissions());
    if (c.saves) {
      std::ifstream in(target, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), formatPreferences(unsaved));
    } else {
      EXPECT_EQ(p, unsaved);
      if (fs::is_regular_file(file_)) {
        setMode(file_, 0600);
        EXPECT_EQ(readRaw(), kSomePreferencesFile);
      }
    }
    fs::remove_all(file_);
    fs::remove_all(target.parent_path());
    EXPECT_TRUE(folderHoldsOnlyTheFile());
  }
}

#ifdef _WIN32
// A settings file that another program holds open without sharing it can be neither read nor
// replaced: the save is refused, and the file stays as it is.
TEST_F(PreferencesFile, AFileAnotherProgramHoldsIsLeftAsItIs) {
  writeRaw(kSomePreferencesFile);
  const HANDLE held = CreateFileW(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Preferences loaded;
  EXPECT_FALSE(readPreferencesFile(file_, loaded));
  Preferences p = somePreferences();
  p.callsign = "NEW";
  const Preferences unsaved = p;
  EXPECT_FALSE(writePreferencesFile(file_, p));
  EXPECT_EQ(p, unsaved);
  CloseHandle(held);
  EXPECT_EQ(readRaw(), kSomePreferencesFile);
  EXPECT_TRUE(folderHoldsOnlyTheFile());
}
#endif

}  // namespace
}  // namespace skyweave
