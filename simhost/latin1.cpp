/*
 * Copies bytes below 0x80 unchanged and writes each other byte as two UTF-8 bytes; 0xE9 becomes
 * 0xC3 0xA9.
 */
#include "simhost/latin1.h"

namespace simhost {

std::string latin1ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8.push_back(c);
    } else {
      utf8.push_back(static_cast<char>(0xc0 | (byte >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
    }
  }
  return utf8;
}

}  // namespace simhost
