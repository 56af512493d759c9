#include "simhost/data_refs.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "simhost/handle_table.h"

namespace simhost {
namespace {

struct RefDefinition {
  const char* name;
  DataType type;
  int length = 1;
};

// Every reference the plug-in uses; its user-aircraft references in the order it binds them.
const RefDefinition kUserAircraftRefs[] = {
    {"sim/flightmodel/position/local_x", DataType::Double},
    {"sim/flightmodel/position/local_y", DataType::Double},
    {"sim/flightmodel/position/local_z", DataType::Double},
    {"sim/flightmodel/position/latitude", DataType::Double},
    {"sim/flightmodel/position/longitude", DataType::Double},
    {"sim/flightmodel/position/elevation", DataType::Double},
    {"sim/flightmodel/position/theta", DataType::Float},
    {"sim/flightmodel/position/phi", DataType::Float},
    {"sim/flightmodel/position/psi", DataType::Float},
    {"sim/flightmodel/controls/flaprat", DataType::Float},
    {"sim/flightmodel/controls/flap2rat", DataType::Float},
    {"sim/flightmodel/controls/lspdef", DataType::Float},
    {"sim/flightmodel/controls/sbrkrat", DataType::Float},
    {"sim/flightmodel/controls/slatrat", DataType::Float},
    {"sim/flightmodel/controls/swdi", DataType::Float},
    {"sim/cockpit2/controls/flap_ratio", DataType::Float},
    {"sim/joystick/yolk_pitch_ratio", DataType::Float},
    {"sim/joystick/yolk_roll_ratio", DataType::Float},
    {"sim/joystick/yolk_heading_ratio", DataType::Float},
    {"sim/joystick/FC_ptch", DataType::Float},
    {"sim/joystick/FC_roll", DataType::Float},
    {"sim/joystick/FC_hdng", DataType::Float},
    {"sim/flightmodel2/controls/pitch_ratio", DataType::Float},
    {"sim/flightmodel2/controls/roll_ratio", DataType::Float},
    {"sim/flightmodel2/controls/heading_ratio", DataType::Float},
    {"sim/graphics/view/pilots_head_x", DataType::Float},
    {"sim/aircraft/parts/acf_gear_deploy", DataType::FloatArray, 10},
    {"sim/flightmodel/engine/ENGN_thro", DataType::FloatArray, 8},
    {"sim/flightmodel/engine/ENGN_thro_use", DataType::FloatArray, 8},
    {"sim/cockpit/electrical/beacon_lights_on", DataType::Int},
    {"sim/cockpit/electrical/landing_lights_on", DataType::Int},
    {"sim/cockpit/electrical/nav_lights_on", DataType::Int},
    {"sim/cockpit/electrical/strobe_lights_on", DataType::Int},
    {"sim/cockpit/electrical/taxi_light_on", DataType::Int},
    {"sim/graphics/view/view_type", DataType::Int},
    {"sim/operation/override/override_planepath", DataType::IntArray, 20},
};

// Suffixes of "sim/multiplayer/position/plane%d_", for planes 1 to 19.
const RefDefinition kMultiplayerRefs[] = {
    {"x", DataType::Double},
    {"y", DataType::Double},
    {"z", DataType::Double},
    {"lat", DataType::Double},
    {"lon", DataType::Double},
    {"el", DataType::Double},
    {"the", DataType::Float},
    {"phi", DataType::Float},
    {"psi", DataType::Float},
    {"flap_ratio", DataType::Float},
    {"flap_ratio2", DataType::Float},
    {"spoiler_ratio", DataType::Float},
    {"speedbrake_ratio", DataType::Float},
    {"slat_ratio", DataType::Float},
    {"wing_sweep", DataType::Float},
    {"yolk_pitch", DataType::Float},
    {"yolk_roll", DataType::Float},
    {"yolk_yaw", DataType::Float},
    {"gear_deploy", DataType::FloatArray, 10},
    {"throttle", DataType::FloatArray, 8},
    {"beacon_lights_on", DataType::Int},
    {"landing_lights_on", DataType::Int},
    {"nav_lights_on", DataType::Int},
    {"strobe_lights_on", DataType::Int},
    {"taxi_light_on", DataType::Int},
};

constexpr int kMultiplayerPlanes = 19;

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

const char* typeName(DataType type) {
  switch (type) {
    case DataType::Int: return "int";
    case DataType::Float: return "float";
    case DataType::Double: return "double";
    case DataType::FloatArray: return "float array";
    case DataType::IntArray: return "int array";
  }
  return "?";
}

}  // namespace

DataRefs::DataRefs(const SimClock& clock, MisuseLog& misuse) : clock_(clock), misuse_(misuse) {
  auto add = [this](std::string name, const RefDefinition& definition) {
    index_.emplace(name, refs_.size());
    refs_.push_back({std::move(name), definition.type, std::vector<double>(definition.length, 0.0)});
  };
  for (const auto& definition : kUserAircraftRefs) add(definition.name, definition);
  for (int plane = 1; plane <= kMultiplayerPlanes; ++plane)
    for (const auto& definition : kMultiplayerRefs)
      add("sim/multiplayer/position/plane" + std::to_string(plane) + "_" + definition.name, definition);
}

// Handles encode the reference's index with the data-reference tag (see HandleTable).
XPLMDataRef DataRefs::find(std::string_view name) const {
  const auto it = index_.find(std::string(name));
  if (it == index_.end()) return nullptr;
  return reinterpret_cast<XPLMDataRef>((std::uintptr_t{kDataRefTag} << 32) | (it->second + 1));
}

DataRef* DataRefs::resolve(XPLMDataRef ref, const char* function) {
  if (!ref) return nullptr;
  const auto raw = reinterpret_cast<std::uintptr_t>(ref);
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
  for (DataType type : allowed)
    if (data->type == type) return data;
  misuse_.report(std::string(function) + ": " + data->name + " has type " + typeName(data->type));
  return nullptr;
}

void DataRefs::store(DataRef& ref, int index, double value) {
  ref.values[index] = roundToType(ref.type, value);
  ++ref.version;
}

void DataRefs::logWrite(const DataRef& ref, int offset, int count) {
  if (!logWrites_) return;
  writes_.push_back({ref.name, offset,
                     std::vector<double>(ref.values.begin() + offset,
                                         ref.values.begin() + offset + count),
                     clock_.seconds(), clock_.frame});
}

int DataRefs::getInt(XPLMDataRef ref) {
  DataRef* data = resolveTyped(ref, "XPLMGetDatai", {DataType::Int});
  return data ? static_cast<int>(data->values[0]) : 0;
}

void DataRefs::setInt(XPLMDataRef ref, int value) {
  DataRef* data = resolveTyped(ref, "XPLMSetDatai", {DataType::Int});
  if (!data) return;
  store(*data, 0, value);
  logWrite(*data, 0, 1);
}

float DataRefs::getFloat(XPLMDataRef ref) {
  DataRef* data = resolveTyped(ref, "XPLMGetDataf", {DataType::Float, DataType::Double});
  return data ? static_cast<float>(data->values[0]) : 0.0f;
}

void DataRefs::setFloat(XPLMDataRef ref, float value) {
  DataRef* data = resolveTyped(ref, "XPLMSetDataf", {DataType::Float, DataType::Double});
  if (!data) return;
  store(*data, 0, value);
  logWrite(*data, 0, 1);
}

int DataRefs::getFloatArray(XPLMDataRef ref, float* values, int offset, int count) {
  DataRef* data = resolveTyped(ref, "XPLMGetDatavf", {DataType::FloatArray});
  if (!data) return 0;
  const int length = static_cast<int>(data->values.size());
  if (!values) return length;
  if (offset < 0 || count < 0) {
    misuse_.report("XPLMGetDatavf: negative offset or count on " + data->name);
    return 0;
  }
  if (offset >= length) return 0;
  const int copied = std::min(count, length - offset);
  for (int i = 0; i < copied; ++i) values[i] = static_cast<float>(data->values[offset + i]);
  return copied;
}

template <class T>
void DataRefs::writeArray(XPLMDataRef ref, const T* values, int offset, int count,
                          const char* function, DataType type) {
  DataRef* data = resolveTyped(ref, function, {type});
  if (!data) return;
  if (offset < 0 || count < 0 || (!values && count > 0)) {
    misuse_.report(std::string(function) + ": bad offset, count or buffer on " + data->name);
    return;
  }
  const int length = static_cast<int>(data->values.size());
  if (offset >= length) return;
  const int written = std::min(count, length - offset);
  for (int i = 0; i < written; ++i) store(*data, offset + i, values[i]);
  if (written > 0) logWrite(*data, offset, written);
}

void DataRefs::setFloatArray(XPLMDataRef ref, const float* values, int offset, int count) {
  writeArray(ref, values, offset, count, "XPLMSetDatavf", DataType::FloatArray);
}

void DataRefs::setIntArray(XPLMDataRef ref, const int* values, int offset, int count) {
  writeArray(ref, values, offset, count, "XPLMSetDatavi", DataType::IntArray);
}

DataRef& DataRefs::byName(std::string_view name) {
  const auto it = index_.find(std::string(name));
  if (it == index_.end()) throw std::out_of_range("no data reference named " + std::string(name));
  return refs_[it->second];
}

const DataRef& DataRefs::at(std::string_view name) const {
  return const_cast<DataRefs*>(this)->byName(name);
}

double DataRefs::get(std::string_view name, int index) const {
  const DataRef& ref = at(name);
  if (index < 0 || index >= static_cast<int>(ref.values.size()))
    throw std::out_of_range("index past the end of " + ref.name);
  return ref.values[index];
}

std::vector<double> DataRefs::getArray(std::string_view name) const { return at(name).values; }

void DataRefs::set(std::string_view name, double value, int index) {
  DataRef& ref = byName(name);
  if (index < 0 || index >= static_cast<int>(ref.values.size()))
    throw std::out_of_range("index past the end of " + ref.name);
  store(ref, index, value);
}

void DataRefs::setArray(std::string_view name, const std::vector<double>& values, int offset) {
  DataRef& ref = byName(name);
  if (offset < 0 || offset + values.size() > ref.values.size())
    throw std::out_of_range("values past the end of " + ref.name);
  for (std::size_t i = 0; i < values.size(); ++i) store(ref, offset + static_cast<int>(i), values[i]);
}

std::vector<std::string> DataRefs::names() const {
  std::vector<std::string> all;
  for (const auto& ref : refs_) all.push_back(ref.name);
  return all;
}

}  // namespace simhost
