/*
 * Checks that loginDigest returns the lowercase hex MD5 of the client number, user ID and password
 * joined with no separator. It compares against four fixed digests, covering zero with empty
 * strings and inputs that hold bars, semicolons, spaces and an at sign.
 */
#include "wire/login_digest.h"

#include <gtest/gtest.h>

namespace skyweave {
namespace {

// Expected digests computed once with md5sum over the plain concatenation.
TEST(LoginDigest, IsTheMd5OfNumberUserAndPasswordInLowercaseHex) {
  struct Case {
    int clientId;
    std::string_view userID;
    std::string_view password;
    std::string_view digest;
  };
  const Case cases[] = {
      {417, "pilot", "secret", "eb8f02d267330ead3873dcf4c5ae5d9f"},
      {0, "", "", "cfcd208495d565ef66e7dff9f98764da"},
      {32767, "a|b", "p;w", "453740f232d7b6e53c020384224aa9a9"},
      {12345, "user@example.org", "correct horse battery staple",
       "1b73b9dbcd9b82a4ce2c621f565cb267"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loginDigest(c.clientId, c.userID, c.password), c.digest) << c.userID;
  }
}

}  // namespace
}  // namespace skyweave
