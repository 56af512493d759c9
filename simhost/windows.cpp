/*
 * Holds windows in a handle table with a separate back-to-front order, and routes input to them.
 * In routeKey, keys pass through the sniffers, the focused window and the simulator's own list.
 * Mouse presses pick a window front to back, and the window that takes a press gets the later
 * drags and the release. Focus and capture are window handles, cleared when their window is
 * destroyed, and sniffers removed during a sniffer run are only marked until the outermost run
 * ends.
 */
#include "simhost/windows.h"

#include <algorithm>
#include <cstdio>

namespace simhost {

XPLMWindowID WindowManager::create(int left, int top, int right, int bottom, int visible,
                                   XPLMDrawWindow_f draw, XPLMHandleKey_f key,
                                   XPLMHandleMouseClick_f mouse, void* refcon) {
  XPLMWindowID id = windows_.add(std::make_unique<Window>(
      Window{left, top, right, bottom, visible != 0, draw, key, mouse, refcon}));
  // The end of zOrder_ is the front, so a new window covers the ones made before it.
  zOrder_.push_back(id);
  return id;
}

Window* WindowManager::get(XPLMWindowID id, const char* function) {
  Window* window = windows_.find(id);
  if (!window) misuse_.report(std::string(function) + ": " + handleText("unknown window", id));
  return window;
}

void WindowManager::destroy(XPLMWindowID id) {
  if (!get(id, "XPLMDestroyWindow")) return;
  // Focus and capture are dropped without calling the window's key callback.
  if (focus_ == id) focus_ = nullptr;
  if (capture_ == id) capture_ = nullptr;
  std::erase(zOrder_, id);
  windows_.remove(id);
}

void WindowManager::setGeometry(XPLMWindowID id, int left, int top, int right, int bottom) {
  if (Window* window = get(id, "XPLMSetWindowGeometry")) {
    window->left = left;
    window->top = top;
    window->right = right;
    window->bottom = bottom;
  }
}

void WindowManager::setVisible(XPLMWindowID id, bool visible) {
  if (Window* window = get(id, "XPLMSetWindowIsVisible")) window->visible = visible;
}

void WindowManager::takeFocus(XPLMWindowID id) {
  // An unknown non-null handle is reported and leaves the focus as it was.
  if (id && !get(id, "XPLMTakeKeyboardFocus")) return;
  const XPLMWindowID previous = focus_;
  focus_ = id;
  // Taking the focus twice, or from nobody, calls no callback.
  if (previous == id || !previous) return;
  if (const Window* old = windows_.find(previous); old && old->key)
    old->key(id, 0, 0, 0, old->refcon, 1);
}

void WindowManager::bringToFront(XPLMWindowID id) {
  if (std::find(zOrder_.begin(), zOrder_.end(), id) == zOrder_.end()) return;
  std::erase(zOrder_, id);
  zOrder_.push_back(id);
}

int WindowManager::addSniffer(XPLMKeySniffer_f callback, int beforeWindows, void* refcon) {
  if (!callback) {
    misuse_.report("XPLMRegisterKeySniffer: null callback");
    return 0;
  }
  sniffers_.push_back({callback, beforeWindows != 0, refcon});
  return 1;
}

int WindowManager::removeSniffer(XPLMKeySniffer_f callback, int beforeWindows, void* refcon) {
  for (auto& s : sniffers_)
    if (!s.removed && s.callback == callback && s.beforeWindows == (beforeWindows != 0) &&
        s.refcon == refcon) {
      s.removed = true;
      // During a sniffer run the entry is only marked, so the indexes runSniffers walks stay
      // valid.
      if (sniffing_ == 0) std::erase_if(sniffers_, [](const Sniffer& x) { return x.removed; });
      return 1;
    }
  misuse_.report(
      handleText("XPLMUnregisterKeySniffer: no key sniffer", reinterpret_cast<void*>(callback)));
  return 0;
}

// Returns true when a sniffer consumed the key.
bool WindowManager::runSniffers(bool beforeWindows, const KeyEvent& event) {
  bool consumed = false;
  ++sniffing_;
  // Sniffers added during the run lie past count and wait for the next key; each entry is copied
  // because adding may reallocate the vector.
  const std::size_t count = sniffers_.size();
  for (std::size_t i = 0; i < count && !consumed; ++i) {
    const Sniffer s = sniffers_[i];
    if (s.removed || s.beforeWindows != beforeWindows) continue;
    consumed = s.callback(event.key, event.flags, event.virtualKey, s.refcon) == 0;
  }
  // Only the outermost run sweeps, since nested runs started from a callback share the counter.
  if (--sniffing_ == 0) std::erase_if(sniffers_, [](const Sniffer& x) { return x.removed; });
  return consumed;
}

KeyTaker WindowManager::routeKey(const KeyEvent& event) {
  if (runSniffers(true, event)) return KeyTaker::SnifferBeforeWindows;
  if (const Window* window = windows_.find(focus_)) {
    // The focused window takes the key even without a key callback, so the after-windows sniffers
    // and the simulator never see it.
    if (window->key)
      window->key(focus_, event.key, event.flags, event.virtualKey, window->refcon, 0);
    return KeyTaker::FocusedWindow;
  }
  if (runSniffers(false, event)) return KeyTaker::SnifferAfterWindows;
  simulatorKeys_.push_back(event);
  return KeyTaker::Simulator;
}

bool WindowManager::routeMouse(int x, int y, XPLMMouseStatus status) {
  if (status != xplm_MouseDown) {
    const Window* window = windows_.find(capture_);
    if (!window) return false;
    const XPLMWindowID id = capture_;
    // The release ends the capture before the callback runs; with no capture, drags and releases
    // go nowhere and return false.
    if (status == xplm_MouseUp) capture_ = nullptr;
    if (window->mouse) window->mouse(id, x, y, status, window->refcon);
    return true;
  }
  const std::vector<XPLMWindowID> order = zOrder_;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const Window* window = windows_.find(*it);
    if (!window || !window->visible || !window->contains(x, y)) continue;
    const XPLMWindowID id = *it;
    // A window without a mouse callback takes the press; one whose callback returns 0 lets it fall
    // through to the windows behind.
    const bool taken = !window->mouse || window->mouse(id, x, y, status, window->refcon) != 0;
    if (!taken) continue;
    // A window destroyed by its own callback gets no capture, though the press still counts as
    // taken.
    if (windows_.find(id)) {
      capture_ = id;
      bringToFront(id);
    }
    return true;
  }
  return false;
}

void WindowManager::drawAll() {
  // Copied so that a draw callback which creates, destroys or reorders windows cannot upset the
  // loop.
  const std::vector<XPLMWindowID> order = zOrder_;
  for (XPLMWindowID id : order) {
    const Window* window = windows_.find(id);
    if (window && window->visible && window->draw) window->draw(id, window->refcon);
  }
}

std::vector<std::string> WindowManager::describe() const {
  std::vector<std::string> lines;
  for (XPLMWindowID id : zOrder_) {
    const Window* w = windows_.find(id);
    char text[160];
    std::snprintf(text, sizeof text, "window %p (%d, %d, %d, %d)%s", id, w->left, w->top, w->right,
                  w->bottom, w->visible ? " visible" : "");
    lines.push_back(text);
  }
  for (const auto& s : sniffers_)
    if (!s.removed)
      lines.push_back(handleText(s.beforeWindows ? "key sniffer (before windows)" : "key sniffer",
                                 reinterpret_cast<void*>(s.callback)));
  if (focus_) lines.push_back(handleText("keyboard focus held by window", focus_));
  return lines;
}

}  // namespace simhost
