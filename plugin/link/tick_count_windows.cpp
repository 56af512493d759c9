// Windows keeps the count itself.
#include <windows.h>

#include "link/tick_count.h"

namespace skyweave {

std::uint32_t tickCountMilliseconds() { return GetTickCount(); }

}  // namespace skyweave
