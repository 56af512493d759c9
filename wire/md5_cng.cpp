#include <windows.h>
// After windows.h, which bcrypt.h builds on.
#include <bcrypt.h>

#include "wire/md5.h"

namespace skyweave {

std::optional<Md5Digest> md5(std::string_view bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
    return std::nullopt;
  }
  Md5Digest digest{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  // BCryptHashData takes the bytes as non-constant but only reads them.
  auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  const bool hashed =
      BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
      BCRYPT_SUCCESS(BCryptHashData(hash, input, static_cast<ULONG>(bytes.size()), 0)) &&
      BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), digest.size(), 0));
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!hashed) return std::nullopt;
  return digest;
}

}  // namespace skyweave
