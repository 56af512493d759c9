// The simulator's data references: typed values known by name, read and written by the
// plug-in through handles, by the flight model, and by tests by name. The plug-in finds the
// references the real simulator publishes, under its names, types and writability: a write to a
// read-only reference does nothing. Every write the plug-in makes is kept in a write log (name,
// offset, values, simulated time and frame, whether the reference took it) so that a test can
// check what was written and in which order. A call through a null handle, and a write to a
// multiplayer aircraft that the plug-in does not hold, are misuse and change nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugin/shell/host_api.h"
#include "simhost/misuse_log.h"
#include "simhost/sim_clock.h"

namespace simhost {

enum class DataType { Int, Float, Double, FloatArray, IntArray };

struct DataRef {
  std::string name;
  DataType type;
  bool writable;
  bool multiplayer;            // belongs to a multiplayer aircraft
  std::vector<double> values;  // one value for scalars; each stored as its type rounds it
  std::uint64_t version = 0;   // counts the changes, from anyone
  // The plug-in's writes, whether or not the reference took them: how many, and the values
  // last written at each index (as the type rounds them). Instruments compare what the plug-in
  // meant with what a read-only reference shows.
  std::uint64_t pluginWrites = 0;
  std::vector<double> pluginWritten;
};

struct DataWrite {
  std::string name;
  int offset;
  std::vector<double> values;  // after the type's rounding
  double simSeconds;
  std::int64_t frame;
  bool taken;  // false for a read-only reference, which ignored the write
};

class DataRefs {
 public:
  DataRefs(const SimClock& clock, MisuseLog& misuse);

  // ---- The host interface (null handles read 0, ignore writes, and are misuse) ----
  XPLMDataRef find(std::string_view name) const;
  int getInt(XPLMDataRef ref);
  void setInt(XPLMDataRef ref, int value);
  // Float access works on float and double references.
  float getFloat(XPLMDataRef ref);
  void setFloat(XPLMDataRef ref, float value);
  // Array read: with a null buffer returns the length; otherwise copies up to count elements
  // from offset and returns how many it copied (0 when offset is at or past the end).
  int getFloatArray(XPLMDataRef ref, float* values, int offset, int count);
  // Array writes stop at the end of the array.
  void setFloatArray(XPLMDataRef ref, const float* values, int offset, int count);
  void setIntArray(XPLMDataRef ref, const int* values, int offset, int count);

  // ---- By name, for the simulator itself and for tests (not logged) ----
  // Each throws std::out_of_range for an unknown name or an index past the end.
  const DataRef& at(std::string_view name) const;
  double get(std::string_view name, int index = 0) const;
  std::vector<double> getArray(std::string_view name) const;
  void set(std::string_view name, double value, int index = 0);
  void setArray(std::string_view name, const std::vector<double>& values, int offset = 0);
  std::vector<std::string> names() const;  // in creation order

  // ---- The plug-in's write log ----
  const std::vector<DataWrite>& writes() const { return writes_; }
  void clearWrites() { writes_.clear(); }
  // A long run with many aircraft writes a great deal; skyweave-sim turns the log off.
  void setWriteLogging(bool on) { logWrites_ = on; }

  // Tells whether the plug-in holds the multiplayer aircraft, which it may write only then.
  void guardMultiplayerWrites(std::function<bool()> held) { multiplayerHeld_ = std::move(held); }

 private:
  DataRef* resolve(XPLMDataRef ref, const char* function);
  DataRef* resolveTyped(XPLMDataRef ref, const char* function,
                        std::initializer_list<DataType> allowed);
  // The reference a plug-in write goes to, or null when it may not write it at all.
  DataRef* resolveWrite(XPLMDataRef ref, const char* function,
                        std::initializer_list<DataType> allowed);
  DataRef& byName(std::string_view name);
  void store(DataRef& ref, int index, double value);
  // The plug-in's write of values at offset: stored where the reference is writable, logged.
  template <class T>
  void write(DataRef& ref, int offset, const T* values, int count);
  template <class T>
  void writeArray(XPLMDataRef ref, const T* values, int offset, int count, const char* function,
                  DataType type);

  const SimClock& clock_;
  MisuseLog& misuse_;
  std::vector<DataRef> refs_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<DataWrite> writes_;
  bool logWrites_ = true;
  std::function<bool()> multiplayerHeld_;
};

}  // namespace simhost
