/*
 * Holds the data references that a plug-in reads and writes through the XPLM data calls. The
 * constructor builds one DataRef per name, from the user-aircraft list and 19 copies of the
 * multiplayer list, plus an index from name to position. Plug-in calls pass a handle from find()
 * through resolve, resolveTyped or resolveWrite. These check the handle, the type and, for
 * multiplayer references, whether the aircraft are held, and they report misuse and return null
 * rather than fail. A plug-in write always lands in pluginWritten, but it reaches values only on
 * writable references. The by-name accessors (get, set and their array forms) bypass those checks
 * and throw on unknown names or out-of-range indices.
 */
#include "simhost/data_refs.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "simhost/handle_table.h"

namespace simhost {
namespace {

// These name the writable field in the tables below.
constexpr bool kWritable = true;
constexpr bool kReadOnly = false;

struct RefDefinition {
  const char* name;
  DataType type;
  bool writable;
  // Scalars hold one value; array references hold as many as their entry gives.
  int length = 1;
};

// The user's aircraft and the simulator's state: every reference the plug-in binds that the real
// simulator (version 12) publishes, as it publishes it. The simulator derives the position in
// the world from the local one, so latitude, longitude and elevation are read-only; the second
// flight model's control ratios are what it drew, not inputs; the engine arrays have 16 entries.
// There is no sim/flightmodel/controls/lspdef.
const RefDefinition kUserAircraftRefs[] = {
    {"sim/flightmodel/position/local_x", DataType::Double, kWritable},
    {"sim/flightmodel/position/local_y", DataType::Double, kWritable},
    {"sim/flightmodel/position/local_z", DataType::Double, kWritable},
    {"sim/flightmodel/position/latitude", DataType::Double, kReadOnly},
    {"sim/flightmodel/position/longitude", DataType::Double, kReadOnly},
    {"sim/flightmodel/position/elevation", DataType::Double, kReadOnly},
    {"sim/flightmodel/position/theta", DataType::Float, kWritable},
    {"sim/flightmodel/position/phi", DataType::Float, kWritable},
    {"sim/flightmodel/position/psi", DataType::Float, kWritable},
    {"sim/flightmodel/controls/flaprat", DataType::Float, kWritable},
    {"sim/flightmodel/controls/flap2rat", DataType::Float, kWritable},
    {"sim/flightmodel/controls/sbrkrat", DataType::Float, kWritable},
    {"sim/flightmodel/controls/slatrat", DataType::Float, kWritable},
    {"sim/flightmodel/controls/swdi", DataType::Float, kWritable},
    {"sim/cockpit2/controls/flap_ratio", DataType::Float, kWritable},
    {"sim/joystick/yolk_pitch_ratio", DataType::Float, kWritable},
    {"sim/joystick/yolk_roll_ratio", DataType::Float, kWritable},
    {"sim/joystick/yolk_heading_ratio", DataType::Float, kWritable},
    {"sim/joystick/FC_ptch", DataType::Float, kWritable},
    {"sim/joystick/FC_roll", DataType::Float, kWritable},
    {"sim/joystick/FC_hdng", DataType::Float, kWritable},
    {"sim/flightmodel2/controls/pitch_ratio", DataType::Float, kWritable},
    {"sim/flightmodel2/controls/roll_ratio", DataType::Float, kWritable},
    {"sim/flightmodel2/controls/heading_ratio", DataType::Float, kWritable},
    {"sim/graphics/view/pilots_head_x", DataType::Float, kWritable},
    {"sim/aircraft/parts/acf_gear_deploy", DataType::FloatArray, kWritable, 10},
    {"sim/flightmodel/engine/ENGN_thro", DataType::FloatArray, kWritable, 16},
    {"sim/flightmodel/engine/ENGN_thro_use", DataType::FloatArray, kWritable, 16},
    {"sim/cockpit/electrical/beacon_lights_on", DataType::Int, kWritable},
    {"sim/cockpit/electrical/landing_lights_on", DataType::Int, kWritable},
    {"sim/cockpit/electrical/nav_lights_on", DataType::Int, kWritable},
    {"sim/cockpit/electrical/strobe_lights_on", DataType::Int, kWritable},
    {"sim/cockpit/electrical/taxi_light_on", DataType::Int, kWritable},
    {"sim/graphics/view/view_type", DataType::Int, kReadOnly},
    {"sim/operation/override/override_planepath", DataType::IntArray, kWritable, 20},
};

// Suffixes of "sim/multiplayer/position/plane%d_", for planes 1 to 19. Latitude, longitude and
// elevation are derived from x, y and z. The slat ratio is "slat_ratio" for plane 1 only: the
// others spell it "sla1_ratio".
const RefDefinition kMultiplayerRefs[] = {
    {"x", DataType::Double, kWritable},
    {"y", DataType::Double, kWritable},
    {"z", DataType::Double, kWritable},
    {"lat", DataType::Double, kReadOnly},
    {"lon", DataType::Double, kReadOnly},
    {"el", DataType::Double, kReadOnly},
    {"the", DataType::Float, kWritable},
    {"phi", DataType::Float, kWritable},
    {"psi", DataType::Float, kWritable},
    {"flap_ratio", DataType::Float, kWritable},
    {"flap_ratio2", DataType::Float, kWritable},
    {"spoiler_ratio", DataType::Float, kWritable},
    {"speedbrake_ratio", DataType::Float, kWritable},
    {"slat_ratio", DataType::Float, kWritable},
    {"wing_sweep", DataType::Float, kWritable},
    {"yolk_pitch", DataType::Float, kWritable},
    {"yolk_roll", DataType::Float, kWritable},
    {"yolk_yaw", DataType::Float, kWritable},
    {"gear_deploy", DataType::FloatArray, kWritable, 10},
    {"throttle", DataType::FloatArray, kWritable, 16},
    {"beacon_lights_on", DataType::Int, kWritable},
    {"landing_lights_on", DataType::Int, kWritable},
    {"nav_lights_on", DataType::Int, kWritable},
    {"strobe_lights_on", DataType::Int, kWritable},
    {"taxi_light_on", DataType::Int, kWritable},
};

// Numbered from 1 in the names, so plane1 to plane19.
constexpr int kMultiplayerPlanes = 19;

// Stores a value as the reference's type would hold it. Ints truncate toward zero, so 2.9 becomes
// 2 and -2.9 becomes -2; floats drop to single precision, so 0.1 becomes about 0.10000000149.
double roundToType(DataType type, double value) {
  switch (type) {
    case DataType::Int:
    case DataType::IntArray:
      return static_cast<double>(static_cast<int>(value));
    case DataType::Float:
    case DataType::FloatArray:
      return static_cast<double>(static_cast<float>(value));
    case DataType::Double:
      return value;
  }
  return value;
}

// Used only in misuse reports.
const char* typeName(DataType type) {
  switch (type) {
    case DataType::Int:
      return "int";
    case DataType::Float:
      return "float";
    case DataType::Double:
      return "double";
    case DataType::FloatArray:
      return "float array";
    case DataType::IntArray:
      return "int array";
  }
  return "?";
}

}  // namespace

DataRefs::DataRefs(const SimClock& clock, MisuseLog& misuse) : clock_(clock), misuse_(misuse) {
  // The index gets refs_.size() before the push, so each name maps to its own position. Both
  // values and pluginWritten start as zeros of the definition's length.
  auto add = [this](std::string name, const RefDefinition& definition, bool multiplayer) {
    index_.emplace(name, refs_.size());
    const std::vector<double> zeros(static_cast<std::size_t>(definition.length), 0.0);
    refs_.push_back(
        {std::move(name), definition.type, definition.writable, multiplayer, zeros, 0, 0, zeros});
  };
  for (const auto& definition : kUserAircraftRefs) add(definition.name, definition, false);
  for (int plane = 1; plane <= kMultiplayerPlanes; ++plane)
    for (const auto& definition : kMultiplayerRefs) {
      // For example, plane 1 gets sim/multiplayer/position/plane1_slat_ratio and plane 2 gets
      // sim/multiplayer/position/plane2_sla1_ratio.
      const bool misspelt = plane > 1 && definition.name == std::string_view("slat_ratio");
      const std::string suffix = misspelt ? "sla1_ratio" : definition.name;
      add("sim/multiplayer/position/plane" + std::to_string(plane) + "_" + suffix, definition,
          true);
    }
}

// Handles encode the reference's index with the data-reference tag (see HandleTable).
XPLMDataRef DataRefs::find(std::string_view name) const {
  const auto it = index_.find(std::string(name));
  if (it == index_.end()) return nullptr;
  // The tag goes in the upper 32 bits and index + 1 in the lower ones, so a found name never
  // yields a null handle. The first reference, for instance, is (kDataRefTag << 32) | 1.
  return reinterpret_cast<XPLMDataRef>((std::uintptr_t{kDataRefTag} << 32) | (it->second + 1));
}

DataRef* DataRefs::resolve(XPLMDataRef ref, const char* function) {
  if (!ref) {
    misuse_.report(std::string(function) + ": null data reference handle");
    return nullptr;
  }
  const auto raw = reinterpret_cast<std::uintptr_t>(ref);
  // Reverses find(): a handle carrying another tag, index 0, or an index past the end is reported
  // as unknown.
  const std::size_t index = raw & 0xffffffff;
  if ((raw >> 32) != kDataRefTag || index == 0 || index > refs_.size()) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: unknown data reference handle %p", function, ref);
    misuse_.report(text);
    return nullptr;
  }
  return &refs_[index - 1];
}

DataRef* DataRefs::resolveTyped(XPLMDataRef ref, const char* function,
                                std::initializer_list<DataType> allowed) {
  DataRef* data = resolve(ref, function);
  if (!data) return nullptr;
  // The first allowed type that matches wins. The float calls also accept Double, so XPLMGetDataf
  // on a double reference converts the value.
  for (DataType type : allowed)
    if (data->type == type) return data;
  misuse_.report(std::string(function) + ": " + data->name + " has type " + typeName(data->type));
  return nullptr;
}

DataRef* DataRefs::resolveWrite(XPLMDataRef ref, const char* function,
                                std::initializer_list<DataType> allowed) {
  DataRef* data = resolveTyped(ref, function, allowed);
  // Refused unless the callback is set and returns true; with no callback installed, every
  // multiplayer write is refused.
  if (data && data->multiplayer && !(multiplayerHeld_ && multiplayerHeld_())) {
    misuse_.report(std::string(function) + ": " + data->name +
                   " written without holding the multiplayer aircraft (XPLMAcquirePlanes)");
    return nullptr;
  }
  return data;
}

void DataRefs::store(DataRef& ref, int index, double value) {
  // version rises on every store, even when the value does not change.
  ref.values[index] = roundToType(ref.type, value);
  ++ref.version;
}

template <class T>
void DataRefs::write(DataRef& ref, int offset, const T* values, int count) {
  // Counts calls, not elements.
  ++ref.pluginWrites;
  for (int i = 0; i < count; ++i) {
    // pluginWritten keeps what the plug-in wrote even on a read-only reference, whose value stays
    // as it was. The log entry records writable, so such writes remain visible.
    ref.pluginWritten[offset + i] = roundToType(ref.type, values[i]);
    if (ref.writable) store(ref, offset + i, values[i]);
  }
  if (!logWrites_) return;
  // The entry copies only the range just written, with the clock's time and frame.
  writes_.push_back({ref.name, offset,
                     std::vector<double>(ref.pluginWritten.begin() + offset,
                                         ref.pluginWritten.begin() + offset + count),
                     clock_.seconds(), clock_.frame, ref.writable});
}

int DataRefs::getInt(XPLMDataRef ref) {
  DataRef* data = resolveTyped(ref, "XPLMGetDatai", {DataType::Int});
  // A bad handle or a wrong type yields 0, after the misuse report.
  return data ? static_cast<int>(data->values[0]) : 0;
}

void DataRefs::setInt(XPLMDataRef ref, int value) {
  if (DataRef* data = resolveWrite(ref, "XPLMSetDatai", {DataType::Int}))
    write(*data, 0, &value, 1);
}

float DataRefs::getFloat(XPLMDataRef ref) {
  DataRef* data = resolveTyped(ref, "XPLMGetDataf", {DataType::Float, DataType::Double});
  return data ? static_cast<float>(data->values[0]) : 0.0f;
}

void DataRefs::setFloat(XPLMDataRef ref, float value) {
  // write() converts each value to double, so a float written to a Double reference is widened
  // exactly.
  if (DataRef* data = resolveWrite(ref, "XPLMSetDataf", {DataType::Float, DataType::Double}))
    write(*data, 0, &value, 1);
}

int DataRefs::getFloatArray(XPLMDataRef ref, float* values, int offset, int count) {
  DataRef* data = resolveTyped(ref, "XPLMGetDatavf", {DataType::FloatArray});
  if (!data) return 0;
  const int length = static_cast<int>(data->values.size());
  // With no buffer, the call returns the array's length, which is how a caller asks for the size.
  if (!values) return length;
  if (offset < 0 || count < 0) {
    misuse_.report("XPLMGetDatavf: negative offset or count on " + data->name);
    return 0;
  }
  // For example, with length 10, offset 8 and count 5, two values are copied and 2 is returned. An
  // offset past the end returns 0.
  if (offset >= length) return 0;
  const int copied = std::min(count, length - offset);
  for (int i = 0; i < copied; ++i) values[i] = static_cast<float>(data->values[offset + i]);
  return copied;
}

template <class T>
void DataRefs::writeArray(XPLMDataRef ref, const T* values, int offset, int count,
                          const char* function, DataType type) {
  DataRef* data = resolveWrite(ref, function, {type});
  if (!data) return;
  // A null buffer is accepted only with a count of 0.
  if (offset < 0 || count < 0 || (!values && count > 0)) {
    misuse_.report(std::string(function) + ": bad offset, count or buffer on " + data->name);
    return;
  }
  const int length = static_cast<int>(data->values.size());
  // Writes past the end are clipped without a report: with 16 throttles, offset 14 and count 4,
  // only entries 14 and 15 are written.
  if (offset >= length) return;
  const int written = std::min(count, length - offset);
  if (written > 0) write(*data, offset, values, written);
}

void DataRefs::setFloatArray(XPLMDataRef ref, const float* values, int offset, int count) {
  writeArray(ref, values, offset, count, "XPLMSetDatavf", DataType::FloatArray);
}

void DataRefs::setIntArray(XPLMDataRef ref, const int* values, int offset, int count) {
  writeArray(ref, values, offset, count, "XPLMSetDatavi", DataType::IntArray);
}

DataRef& DataRefs::byName(std::string_view name) {
  const auto it = index_.find(std::string(name));
  // The by-name accessors throw rather than report misuse.
  if (it == index_.end()) throw std::out_of_range("no data reference named " + std::string(name));
  return refs_[it->second];
}

const DataRef& DataRefs::at(std::string_view name) const {
  // byName changes nothing, so casting away const here only reuses its lookup.
  return const_cast<DataRefs*>(this)->byName(name);
}

double DataRefs::get(std::string_view name, int index) const {
  const DataRef& ref = at(name);
  if (index < 0 || index >= static_cast<int>(ref.values.size()))
    throw std::out_of_range("index past the end of " + ref.name);
  return ref.values[index];
}

// Returns a copy of all the values.
std::vector<double> DataRefs::getArray(std::string_view name) const { return at(name).values; }

void DataRefs::set(std::string_view name, double value, int index) {
  DataRef& ref = byName(name);
  if (index < 0 || index >= static_cast<int>(ref.values.size()))
    throw std::out_of_range("index past the end of " + ref.name);
  // Goes through store(), so the value is rounded to the type and version rises, but pluginWrites
  // and pluginWritten stay as they were.
  store(ref, index, value);
}

void DataRefs::setArray(std::string_view name, const std::vector<double>& values, int offset) {
  DataRef& ref = byName(name);
  // For example, a 10-entry gear array takes 3 values at offset 7 but not 4; a negative offset is
  // rejected before the sum is formed.
  if (offset < 0 || offset + values.size() > ref.values.size())
    throw std::out_of_range("values past the end of " + ref.name);
  for (std::size_t i = 0; i < values.size(); ++i)
    store(ref, offset + static_cast<int>(i), values[i]);
}

std::vector<std::string> DataRefs::names() const {
  std::vector<std::string> all;
  // Names come out in construction order: the user aircraft first, then planes 1 to 19.
  for (const auto& ref : refs_) all.push_back(ref.name);
  return all;
}

}  // namespace simhost
