// The simulator's data references: typed values known by name, read and written by the
// plug-in through handles, by the flight model, and by tests by name. Every write the plug-in
// makes is kept in a write log (name, offset, values, simulated time and frame) so that a test
// can check what was written and in which order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/host_api.h"
#include "simhost/misuse_log.h"
#include "simhost/sim_clock.h"

namespace simhost {

enum class DataType { Int, Float, Double, FloatArray, IntArray };

struct DataRef {
  std::string name;
  DataType type;
  std::vector<double> values;  // one value for scalars; each stored as its type rounds it
  std::uint64_t version = 0;   // counts the writes, from anyone
};

struct DataWrite {
  std::string name;
  int offset;
  std::vector<double> values;  // as stored after the type's rounding
  double simSeconds;
  std::int64_t frame;
};

class DataRefs {
 public:
  DataRefs(const SimClock& clock, MisuseLog& misuse);

  // ---- The host interface (handles; null handles read 0 and ignore writes) ----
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

 private:
  DataRef* resolve(XPLMDataRef ref, const char* function);
  DataRef* resolveTyped(XPLMDataRef ref, const char* function, std::initializer_list<DataType> allowed);
  DataRef& byName(std::string_view name);
  void store(DataRef& ref, int index, double value);
  void logWrite(const DataRef& ref, int offset, int count);
  template <class T>
  void writeArray(XPLMDataRef ref, const T* values, int offset, int count, const char* function,
                  DataType type);

  const SimClock& clock_;
  MisuseLog& misuse_;
  std::vector<DataRef> refs_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<DataWrite> writes_;
  bool logWrites_ = true;
};

}  // namespace simhost
