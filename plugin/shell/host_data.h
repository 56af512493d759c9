// The simulator's data references through handles that may be missing: a reference the
// simulator does not publish has a null handle, which is never passed on. A missing reference
// reads as zero and takes no write.
#pragma once

#include "shell/host_api.h"

namespace skyweave {

inline float readFloat(XPLMDataRef ref) { return ref ? XPLMGetDataf(ref) : 0.0f; }
inline int readInt(XPLMDataRef ref) { return ref ? XPLMGetDatai(ref) : 0; }
// Elements 0 to count - 1; the buffer keeps its values where the reference is missing.
inline void readFloats(XPLMDataRef ref, float* values, int count) {
  if (ref) XPLMGetDatavf(ref, values, 0, count);
}

inline void writeFloat(XPLMDataRef ref, float value) {
  if (ref) XPLMSetDataf(ref, value);
}
inline void writeInt(XPLMDataRef ref, int value) {
  if (ref) XPLMSetDatai(ref, value);
}
inline void writeFloats(XPLMDataRef ref, float* values, int count) {
  if (ref) XPLMSetDatavf(ref, values, 0, count);
}
inline void writeInts(XPLMDataRef ref, int* values, int count) {
  if (ref) XPLMSetDatavi(ref, values, 0, count);
}

}  // namespace skyweave
