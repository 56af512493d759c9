// Opaque host handles for one kind of object (windows, menus, widgets): each handle carries a
// tag for its kind and a serial number that is never reused, so a stale or foreign handle is
// recognised instead of reaching a freed or different object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace simhost {

template <class T>
class HandleTable {
 public:
  explicit HandleTable(std::uintptr_t tag) : tag_(tag << 32) {}

  // Takes ownership of the object and returns its new handle.
  void* add(std::unique_ptr<T> object) {
    slots_.push_back(std::move(object));
    return reinterpret_cast<void*>(tag_ | slots_.size());
  }

  // The live object behind a handle, or null for a null, stale or foreign handle.
  T* find(const void* handle) const {
    const std::size_t index = indexOf(handle);
    return index ? slots_[index - 1].get() : nullptr;
  }

  // Destroys the object; returns false if the handle named no live object.
  bool remove(const void* handle) {
    const std::size_t index = indexOf(handle);
    if (!index) return false;
    slots_[index - 1].reset();
    return true;
  }

  // Handles of the live objects, oldest first.
  std::vector<void*> handles() const {
    std::vector<void*> live;
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i]) live.push_back(reinterpret_cast<void*>(tag_ | (i + 1)));
    return live;
  }

 private:
  // 1-based index of the live object behind a handle, or 0.
  std::size_t indexOf(const void* handle) const {
    const auto raw = reinterpret_cast<std::uintptr_t>(handle);
    if ((raw & ~std::uintptr_t{0xffffffff}) != tag_) return 0;
    const std::size_t index = raw & 0xffffffff;
    if (index == 0 || index > slots_.size() || !slots_[index - 1]) return 0;
    return index;
  }

  std::uintptr_t tag_;
  std::vector<std::unique_ptr<T>> slots_;
};

// Tags of the handle kinds, so that a handle of one kind passed as another is caught.
enum HandleTag : std::uintptr_t {
  kDataRefTag = 0x5d01,
  kWindowTag = 0x5d02,
  kMenuTag = 0x5d03,
  kWidgetTag = 0x5d04,
  kFlightLoopTag = 0x5d05,
};

// "what 0x..." for messages about a handle.
inline std::string handleText(const char* what, const void* handle) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %p", what, handle);
  return text;
}

}  // namespace simhost
