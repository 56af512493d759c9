/*
 * Loads a map of user to password from a file that only its owner may read, rejecting the whole
 * file at its first bad line, and checks a login by recomputing the expected digest from the
 * stored password. load fills passwords_ once; check only reads it.
 */
#include "accounts.h"

#include <openssl/crypto.h>

#include <sstream>

#include "owner_only_file.h"
#include "wire/login_digest.h"

namespace skyweave::server {

std::optional<Accounts> Accounts::load(const std::string& path, std::string& error) {
  const std::optional<std::string> contents = readOwnerOnlyFile(path, "accounts file", error);
  if (!contents) return std::nullopt;
  if (contents->starts_with("\xEF\xBB\xBF")) {
    error = "accounts file " + path +
            " starts with a byte-order mark, which would join the first user's name; save it "
            "as plain text";
    return std::nullopt;
  }
  std::istringstream in(*contents);
  Accounts accounts;
  std::string text;
  // lineNumber counts every line read, skipped blank and "#" lines included, so an error names the
  // line as an editor shows it.
  for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
    // A file saved with CRLF endings would otherwise leave "\r" at the end of every password.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text.front() == '#') continue;
    // Only the first colon splits: "ann:pa:ss" gives user "ann" and password "pa:ss".
    const std::size_t colon = text.find(':');
    const std::string where = "accounts file " + path + " line " + std::to_string(lineNumber);
    if (colon == std::string::npos) {
      error = where + " is not user:password";
      return std::nullopt;
    }
    if (colon == 0) {
      error = where + " has an empty user name";
      return std::nullopt;
    }
    if (colon + 1 == text.size()) {
      error = where + " has an empty password";
      return std::nullopt;
    }
    // emplace reports false for a user already present, so a repeated name fails the load.
    if (!accounts.passwords_.emplace(text.substr(0, colon), text.substr(colon + 1)).second) {
      error = where + " lists user " + text.substr(0, colon) + " again";
      return std::nullopt;
    }
  }
  if (accounts.passwords_.empty()) {
    error = "accounts file " + path + " lists no account: nobody could log in";
    return std::nullopt;
  }
  return accounts;
}

Accounts::Verdict Accounts::check(int clientId, std::string_view user,
                                  std::string_view digest) const {
  const auto found = passwords_.find(std::string(user));
  if (found == passwords_.end()) return Verdict::UnknownUser;
  const std::string expected = loginDigest(clientId, user, found->second);
  // The sizes are compared first because CRYPTO_memcmp compares a fixed length; its running time
  // does not depend on where the bytes first differ.
  const bool same = digest.size() == expected.size() &&
                    CRYPTO_memcmp(digest.data(), expected.data(), expected.size()) == 0;
  return same ? Verdict::Accepted : Verdict::WrongDigest;
}

}  // namespace skyweave::server
