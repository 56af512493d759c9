// A scheduled fault written on a command line:
//   kind=blackout,host=pilot2,at=30,seconds=5
//   kind=lossBurst,host=pilot1,at=10,seconds=1,percent=100
//   kind=reorder,host=pilot3,at=40,seconds=5,percent=20,hold=50
//   kind=natRemap,host=pilot2,at=20
// Kinds: natRemap, blackout, lossBurst, duplicate, reorder; at, seconds and hold (ms) count from
// the network's start; percent defaults to 100 and hold to 50.
#pragma once

#include <string_view>

#include "weather_network.h"

namespace skyweave::weather {

// Throws std::invalid_argument naming what is wrong (an unknown key or kind, a missing kind, host
// or time, a number that is not a finite non-negative one, a percent past 100).
Fault faultFromText(std::string_view text);

}  // namespace skyweave::weather
