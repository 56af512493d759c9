// The kernel's random source through the getrandom system call itself: neither the C library's
// wrapper (2.25) nor std::random_device (arc4random, 2.36), so that the module stays loadable
// with older C libraries. A kernel without the call (before 3.17) gets the clock instead.
#include <sys/random.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "shell/random_source.h"

namespace skyweave {

std::uint16_t randomSixteenBits() {
  std::uint16_t value = 0;
  if (syscall(SYS_getrandom, &value, sizeof value, GRND_NONBLOCK) != sizeof value) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    value = static_cast<std::uint16_t>(now.tv_nsec ^ getpid());
  }
  return value;
}

}  // namespace skyweave
