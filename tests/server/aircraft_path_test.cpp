#include <gtest/gtest.h>

#include "aircraft_path.h"

namespace skyweave::server {
namespace {

TEST(AircraftPath, RelayedWithSlashesFromTheSimulatorsAircraftFolderOrAsAFileName) {
  const struct {
    const char* reported;
    const char* relayed;
  } cases[] = {
      {"/home/ann/Sim/Aircraft/Laminar/C172/c172.acf", "Aircraft/Laminar/C172/c172.acf"},
      {"C:\\Sim\\Aircraft\\Heavy\\747\\747.acf", "Aircraft/Heavy/747/747.acf"},
      {"Macintosh HD:Sim:Aircraft:Gliders:ask21.acf", "Aircraft/Gliders/ask21.acf"},
      {"Aircraft/Laminar/C172/c172.acf", "Aircraft/Laminar/C172/c172.acf"},
      // The first whole "Aircraft" component is the cut; later ones belong to the package.
      {"/sim/Aircraft/Mods/Aircraft/x.acf", "Aircraft/Mods/Aircraft/x.acf"},
      // Names that merely contain the word are not the folder: the file name alone goes out.
      {"/sim/MyAircraft/Aircrafts/x.acf", "x.acf"},
      {"D:\\Planes\\x.acf", "x.acf"},
      {"x.acf", "x.acf"},
      {"", ""},
      // Nothing that climbs out of the folder.
      {"/sim/Aircraft/../../etc/passwd", "passwd"},
      {"C:\\Sim\\Aircraft\\Heavy\\..\\..\\x.acf", "x.acf"},
      {"/etc/..", ""},
      {"Aircraft/.../x..acf", "Aircraft/.../x..acf"},
  };
  for (const auto& c : cases) EXPECT_EQ(relayableAircraftPath(c.reported), c.relayed) << c.reported;
}

}  // namespace
}  // namespace skyweave::server
