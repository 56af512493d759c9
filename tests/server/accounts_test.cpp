/*
 * Tests that loading an accounts file accepts only an owner-only regular file of unique, non-empty
 * user:password lines, and that a login is checked by a digest of client number, user and
 * password. The fixture writes each case's text to a temporary folder with the given mode and
 * passes the path to Accounts::load, which reports failure through its error string.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "accounts.h"
#include "support/temporary_folder.h"
#include "wire/login_digest.h"

namespace skyweave::server {
namespace {

class AccountsFile : public ::testing::Test {
 protected:
  // The default 0600 is the mode load accepts; refusal cases pass 0644 or 0640 instead.
  std::string write(const std::string& text, mode_t mode = 0600) {
    return folder_.write("accounts", text, mode).string();
  }

  skyweave::testing::TemporaryFolder folder_;
};

TEST_F(AccountsFile, ChecksTheDigestOfClientNumberUserAndPassword) {
  std::string error;
  // The text mixes a comment line, a password containing a colon, a CRLF ending and a blank line,
  // so the checks below show the split is at the first colon and the trailing \r is not part of
  // the password.
  const auto accounts = Accounts::load(write("# pilots\nann:pa:ss\r\n\nbob:b\n"), error);
  ASSERT_TRUE(accounts) << error;
  // Rows cover a changed client number, a password with \r, a digest missing its first character,
  // and an unlisted user; client number 0 is accepted like any other.
  const struct {
    int clientId;
    const char* user;
    std::string digest;
    Accounts::Verdict verdict;
  } cases[] = {
      {417, "ann", loginDigest(417, "ann", "pa:ss"), Accounts::Verdict::Accepted},
      {0, "bob", loginDigest(0, "bob", "b"), Accounts::Verdict::Accepted},
      {418, "ann", loginDigest(417, "ann", "pa:ss"), Accounts::Verdict::WrongDigest},
      {417, "ann", loginDigest(417, "ann", "pa:ss\r"), Accounts::Verdict::WrongDigest},
      {417, "ann", loginDigest(417, "ann", "pa:ss").substr(1), Accounts::Verdict::WrongDigest},
      {417, "carl", loginDigest(417, "carl", ""), Accounts::Verdict::UnknownUser},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accounts->check(c.clientId, c.user, c.digest), c.verdict)
        << c.clientId << " " << c.user;
  }
}

TEST_F(AccountsFile, RefusesFilesOthersCanReadAndLinesItCannotRead) {
  const struct {
    const char* text;
    mode_t mode;
    const char* errorMentions;
  } cases[] = {
      {"ann:x\n", 0644, "chmod 600"},
      {"ann:x\n", 0640, "chmod 600"},
      {"ann:x\nbob\n", 0600, "line 2"},
      {"ann:x\nann:y\n", 0600, "again"},
      // Files that would let nobody in, or not whom the operator meant.
      {"", 0600, "lists no account"},
      {"# only a comment\n\n", 0600, "lists no account"},
      {"\xEF\xBB\xBF"
       "ann:x\n",
       0600, "byte-order mark"},
      {"ann:x\n:y\n", 0600, "line 2 has an empty user name"},
      {"ann:\n", 0600, "line 1 has an empty password"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Accounts::load(write(c.text, c.mode), error)) << c.text;
    EXPECT_NE(error.find(c.errorMentions), std::string::npos) << error;
  }
  std::string error;
  // Nothing was written under "missing", so load fails before any parsing.
  EXPECT_FALSE(Accounts::load((folder_ / "missing").string(), error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  // A FIFO would hold the start for ever, waiting for a writer.
  const std::string fifo = (folder_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The same error string is reused, so only the new phrase is searched for.
  EXPECT_FALSE(Accounts::load(fifo, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace skyweave::server
