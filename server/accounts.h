// The accounts of a closed server: a file of "user:password" lines. A login carries the MD5
// digest of the client number, the user and the password, so the server recomputes it from the
// stored password and compares in constant time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace skyweave::server {

class Accounts {
 public:
  // Reads the file. Fails, with a message for the operator in error, when the file cannot be
  // read, when its group or others have any access to it (it holds passwords), or when a line
  // has no ":", an empty user or password (the line number is given), when the file is not a
  // regular file, starts with a byte-order mark or lists no account at all: a server nobody can
  // log in to is not started. Empty lines and lines starting with "#" are skipped; a trailing
  // carriage return is dropped; the user is the text before the first ":", the password all the
  // text after it. A user listed twice is an error.
  static std::optional<Accounts> load(const std::string& path, std::string& error);

  enum class Verdict { Accepted, UnknownUser, WrongDigest };
  Verdict check(int clientId, std::string_view user, std::string_view digest) const;

 private:
  std::unordered_map<std::string, std::string> passwords_;
};

}  // namespace skyweave::server
