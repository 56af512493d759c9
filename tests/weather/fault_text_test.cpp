// Faults as written on a command line.
#include <gtest/gtest.h>

#include "fault_text.h"

namespace skyweave::weather {
namespace {

TEST(FaultText, ReadsEveryKeyAndDefaults) {
  // Each key lands in its own field wherever it stands, and at and hold take fractions, as 50.5 ms
  // shows.
  const Fault reorder =
      faultFromText("kind=reorder,host=pilot3,at=40,seconds=5,percent=20,hold=50.5");
  EXPECT_EQ(reorder.kind, Fault::Kind::reorder);
  EXPECT_EQ(reorder.host, "pilot3");
  EXPECT_EQ(reorder.atSeconds, 40);
  EXPECT_EQ(reorder.seconds, 5);
  EXPECT_EQ(reorder.percent, 20);
  EXPECT_EQ(reorder.holdMs, 50.5);
  // Keys may come in any order, and percent, when left out, reads as 100.
  const Fault remap = faultFromText("host=p,at=2.5,kind=natRemap");
  EXPECT_EQ(remap.kind, Fault::Kind::natRemap);
  EXPECT_EQ(remap.atSeconds, 2.5);
  EXPECT_EQ(remap.percent, 100);
}

TEST(FaultText, RefusesWhatItCannotRead) {
  // Between them these miss kind, host or at, name an unknown kind or key, give a negative,
  // unparsable or nan time or a percent above 100, or leave a key without a value.
  for (const char* text :
       {"", "kind=blackout,host=p", "kind=blackout,at=1", "host=p,at=1", "kind=storm,host=p,at=1",
        "kind=blackout,host=p,at=-1", "kind=blackout,host=p,at=1x", "kind=blackout,host=p,at=nan",
        "kind=lossBurst,host=p,at=1,percent=101", "kind=blackout,host=p,at=1,color=red",
        "kind=blackout,host=p,at"}) {
    EXPECT_THROW(faultFromText(text), std::invalid_argument) << text;
  }
}

}  // namespace
}  // namespace skyweave::weather
