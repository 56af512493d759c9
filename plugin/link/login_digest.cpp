#include "link/login_digest.h"

#include <openssl/evp.h>

#include "link/number_format.h"

namespace skyweave {

std::string loginDigest(int clientId, std::string_view userID, std::string_view password) {
  std::string input;
  input.reserve(12 + userID.size() + password.size());
  appendInt(input, {}, clientId);
  input.append(userID).append(password);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestBytes = 0;
  // Fails only where the crypto library refuses MD5 (a FIPS-only configuration); the empty
  // digest then fails the login at the server instead of sending a wrong one.
  if (EVP_Digest(input.data(), input.size(), digest, &digestBytes, EVP_md5(), nullptr) != 1) {
    return {};
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digestBytes);
  for (unsigned int i = 0; i < digestBytes; ++i) {
    hex.push_back(kHexDigits[digest[i] >> 4]);
    hex.push_back(kHexDigits[digest[i] & 0x0f]);
  }
  return hex;
}

}  // namespace skyweave
