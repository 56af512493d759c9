/*
 * Maps each reference of the user's aircraft to the full name the simulator publishes it under,
 * and binds those names into ownAircraftRefs. The table is checked when compiling, so a
 * reference's row sits at the reference's own value. ownAircraftReferenceName can therefore index
 * the table directly, and bindOwnAircraftReferences can fill ownAircraftRefs in a single pass.
 */
#include "aircraft/own_aircraft.h"

#include <array>

#include "shell/host_api.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

// One row of the table: a reference and the simulator name it is published under.
struct ReferenceName {
  own::Reference reference;
  const char* name;
};

// One row per reference, in the enumeration's order: a reference added without its name, or out
// of place, does not compile.
constexpr ReferenceName kReferenceNames[] = {
    {own::local_x, "sim/flightmodel/position/local_x"},
    {own::local_y, "sim/flightmodel/position/local_y"},
    {own::local_z, "sim/flightmodel/position/local_z"},
    {own::latitude, "sim/flightmodel/position/latitude"},
    {own::longitude, "sim/flightmodel/position/longitude"},
    {own::elevation, "sim/flightmodel/position/elevation"},
    {own::theta, "sim/flightmodel/position/theta"},
    {own::phi, "sim/flightmodel/position/phi"},
    {own::psi, "sim/flightmodel/position/psi"},
    {own::flaprat, "sim/flightmodel/controls/flaprat"},
    {own::flap2rat, "sim/flightmodel/controls/flap2rat"},
    {own::flap_ratio, "sim/cockpit2/controls/flap_ratio"},
    {own::lspdef, "sim/flightmodel/controls/lspdef"},
    {own::sbrkrat, "sim/flightmodel/controls/sbrkrat"},
    {own::slatrat, "sim/flightmodel/controls/slatrat"},
    {own::swdi, "sim/flightmodel/controls/swdi"},
    {own::FC_ptch, "sim/joystick/FC_ptch"},
    {own::FC_roll, "sim/joystick/FC_roll"},
    {own::FC_hdng, "sim/joystick/FC_hdng"},
    {own::yolk_pitch_ratio, "sim/joystick/yolk_pitch_ratio"},
    {own::yolk_roll_ratio, "sim/joystick/yolk_roll_ratio"},
    {own::yolk_heading_ratio, "sim/joystick/yolk_heading_ratio"},
    {own::pitch_ratio, "sim/flightmodel2/controls/pitch_ratio"},
    {own::roll_ratio, "sim/flightmodel2/controls/roll_ratio"},
    {own::heading_ratio, "sim/flightmodel2/controls/heading_ratio"},
    {own::acf_gear_deploy, "sim/aircraft/parts/acf_gear_deploy"},
    {own::ENGN_thro, "sim/flightmodel/engine/ENGN_thro"},
    {own::ENGN_thro_use, "sim/flightmodel/engine/ENGN_thro_use"},
    {own::beacon_lights_on, "sim/cockpit/electrical/beacon_lights_on"},
    {own::landing_lights_on, "sim/cockpit/electrical/landing_lights_on"},
    {own::strobe_lights_on, "sim/cockpit/electrical/strobe_lights_on"},
    {own::nav_lights_on, "sim/cockpit/electrical/nav_lights_on"},
    {own::taxi_light_on, "sim/cockpit/electrical/taxi_light_on"},
    {own::view_type, "sim/graphics/view/view_type"},
    {own::pilots_head_x, "sim/graphics/view/pilots_head_x"},
};
// A reference added to the enumeration without a row makes the table one row short, and this check
// fails.
static_assert(std::size(kReferenceNames) == own::count);
// Each row must hold the reference whose value equals the row's index: row 6 must be own::theta,
// whose value is 6. A row moved out of place fails here.
static_assert([] {
  for (int row = 0; row < own::count; ++row) {
    if (kReferenceNames[row].reference != row) return false;
  }
  return true;
}());

}  // namespace

// Indexes the table by the reference's value, so the reference must be a real one below
// own::count; own::count itself has no row.
const char* ownAircraftReferenceName(own::Reference reference) {
  return kReferenceNames[reference].name;
}

// Each lookup's result goes to the entry named by row.reference, not by the loop's position.
// Binding again overwrites every entry.
void bindOwnAircraftReferences() {
  for (const ReferenceName& row : kReferenceNames) {
    ownAircraftRefs[row.reference] = XPLMFindDataRef(row.name);
  }
}

}  // namespace skyweave
