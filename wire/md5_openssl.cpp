/*
 * Computes MD5 in one EVP_Digest call and returns nothing unless the call succeeds and yields
 * exactly sixteen bytes.
 */
#include <openssl/evp.h>

#include "wire/md5.h"

namespace skyweave {

std::optional<Md5Digest> md5(std::string_view bytes) {
  Md5Digest digest{};
  unsigned int digestBytes = 0;
  const int digested =
      EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digestBytes, EVP_md5(), nullptr);
  if (digested != 1 || digestBytes != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace skyweave
