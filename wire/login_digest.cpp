#include "wire/login_digest.h"

#include "wire/md5.h"
#include "wire/number_format.h"

namespace skyweave {

std::string loginDigest(int clientId, std::string_view userID, std::string_view password) {
  std::string input;
  input.reserve(12 + userID.size() + password.size());
  appendInt(input, {}, clientId);
  input.append(userID).append(password);

  // Fails only where the system refuses MD5 (a FIPS-only configuration); the empty digest then
  // fails the login at the server instead of sending a wrong one.
  const std::optional<Md5Digest> digest = md5(input);
  if (!digest) {
    return {};
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest->size());
  for (const unsigned char byte : *digest) {
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0x0f]);
  }
  return hex;
}

}  // namespace skyweave
