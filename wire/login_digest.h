#pragma once

#include <string>
#include <string_view>

namespace skyweave {

// MD5 of the decimal clientId followed directly by userID and password, as 32 lowercase
// hexadecimal digits. Empty when the system refuses MD5 (a FIPS-only configuration).
std::string loginDigest(int clientId, std::string_view userID, std::string_view password);

}  // namespace skyweave
