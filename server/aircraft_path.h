// The aircraft path a pilot's simulator reports is absolute and uses that machine's separators;
// no other pilot has it. Receivers look a relayed path up relative to their own simulator folder,
// so the relay sends only paths that stay inside it.
#pragma once

#include <string>
#include <string_view>

namespace skyweave::server {

// Returns the path with "/" separators ("\" always counts as one; ":" only in a path that has
// neither "/" nor "\", as old Mac paths were written), cut to start at its first whole component
// named exactly "Aircraft". The first one is the simulator's own folder in the usual layout
// (<simulator>/Aircraft/<group>/<name>/<name>.acf); an aircraft package may hold folders of any
// name below it, so a later "Aircraft" is not a safe cut. A path without that folder, or whose
// rest climbs out of it (".."), gives its file name alone, which still names the aircraft; a file
// name of "." or ".." gives the empty path.
std::string relayableAircraftPath(std::string_view reportedPath);

}  // namespace skyweave::server
