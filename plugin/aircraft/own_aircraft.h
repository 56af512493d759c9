// The user's own aircraft as the simulator publishes it: the references the plug-in reads for its
// reports and the co-pilot view, and those a crew's pilot drives, each known by the last
// component of its name.
#pragma once

namespace skyweave {

namespace own {
enum Reference : int {
  local_x,
  local_y,
  local_z,
  latitude,
  longitude,
  elevation,
  theta,
  phi,
  psi,
  flaprat,
  flap2rat,
  flap_ratio,
  lspdef,
  sbrkrat,
  slatrat,
  swdi,
  FC_ptch,
  FC_roll,
  FC_hdng,
  yolk_pitch_ratio,
  yolk_roll_ratio,
  yolk_heading_ratio,
  pitch_ratio,
  roll_ratio,
  heading_ratio,
  acf_gear_deploy,
  ENGN_thro,
  ENGN_thro_use,
  beacon_lights_on,
  landing_lights_on,
  strobe_lights_on,
  nav_lights_on,
  taxi_light_on,
  view_type,
  pilots_head_x,
  count
};
}  // namespace own

// The reference's full name.
const char* ownAircraftReferenceName(own::Reference reference);

// Looks up every reference into ownAircraftRefs; one the simulator does not publish stays null.
void bindOwnAircraftReferences();

}  // namespace skyweave
