// MD5 (RFC 1321) from the system's well-kept implementation: OpenSSL's libcrypto on Linux
// (md5_openssl.cpp), Windows' own CNG (md5_cng.cpp).
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace skyweave {

using Md5Digest = std::array<unsigned char, 16>;

// The digest of bytes; nothing where the system refuses MD5 (a FIPS-only configuration).
std::optional<Md5Digest> md5(std::string_view bytes);

}  // namespace skyweave
