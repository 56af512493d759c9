// The simulator's texts are single-byte; Cairo and JSON want UTF-8. Every byte is taken as the
// Latin-1 character of that number, so any text can be shown and none is refused.
#pragma once

#include <string>
#include <string_view>

namespace simhost {

std::string latin1ToUtf8(std::string_view text);

}  // namespace simhost
