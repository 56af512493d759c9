// Places on the Earth as Earth-fixed coordinates (metres from the Earth's centre, the x axis
// through latitude 0 longitude 0, z through the north pole) and back, on the WGS 84 ellipsoid.
// Motion is fitted in these: they are straight, unlike degrees, and no simulator's local origin
// or its shifts enter them.
#pragma once

namespace skyweave {

struct EarthFixed {
  double x, y, z;
};

struct Geodetic {
  double latitudeDeg, longitudeDeg, elevationMeters;
};

EarthFixed earthFixedOf(const Geodetic& place);
// Within a millimetre anywhere an aircraft flies.
Geodetic geodeticOf(const EarthFixed& place);

}  // namespace skyweave
