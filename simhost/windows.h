// Legacy windows, keyboard focus, key sniffers, and the routing of keys and mouse events.
//
// Keys follow the simulator's route: the before-windows sniffers, then the window that holds
// the keyboard focus (which takes every key), then the after-windows sniffers, then the
// simulator itself. A sniffer returning 0 consumes the key. Mouse presses go to the top-most
// visible window under the pointer whose callback takes them (returns 1); that window then
// receives every drag and the release, wherever the pointer is.
#pragma once

#include <string>
#include <vector>

#include "plugin/shell/host_api.h"
#include "simhost/handle_table.h"
#include "simhost/misuse_log.h"

namespace simhost {

struct Window {
  int left, top, right, bottom;  // y up, top > bottom
  bool visible;
  XPLMDrawWindow_f draw;
  XPLMHandleKey_f key;
  XPLMHandleMouseClick_f mouse;
  void* refcon;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= bottom && y <= top; }
};

// Who received a key event.
enum class KeyTaker { SnifferBeforeWindows, FocusedWindow, SnifferAfterWindows, Simulator };

struct KeyEvent {
  char key;
  XPLMKeyFlags flags;
  char virtualKey;
};

class WindowManager {
 public:
  explicit WindowManager(MisuseLog& misuse) : misuse_(misuse), windows_(kWindowTag) {}

  XPLMWindowID create(int left, int top, int right, int bottom, int visible, XPLMDrawWindow_f draw,
                      XPLMHandleKey_f key, XPLMHandleMouseClick_f mouse, void* refcon);
  // Takes the focus away first; no callback of the window runs afterwards.
  void destroy(XPLMWindowID id);
  // The live window, or null after reporting misuse for an unknown handle.
  Window* get(XPLMWindowID id, const char* function);
  const Window* find(XPLMWindowID id) const { return windows_.find(id); }
  void setGeometry(XPLMWindowID id, int left, int top, int right, int bottom);
  void setVisible(XPLMWindowID id, bool visible);

  // Moves the focus; the previous holder's key callback is told with losingFocus 1 and the
  // window that takes the focus (null for the simulator).
  void takeFocus(XPLMWindowID id);
  XPLMWindowID focus() const { return focus_; }

  std::vector<XPLMWindowID> zOrder() const { return zOrder_; }  // back to front
  void bringToFront(XPLMWindowID id);

  int addSniffer(XPLMKeySniffer_f callback, int beforeWindows, void* refcon);
  int removeSniffer(XPLMKeySniffer_f callback, int beforeWindows, void* refcon);

  KeyTaker routeKey(const KeyEvent& event);
  // Keys that reached the simulator itself (no sniffer or window took them).
  const std::vector<KeyEvent>& simulatorKeys() const { return simulatorKeys_; }

  // Returns true when a window took the event.
  bool routeMouse(int x, int y, XPLMMouseStatus status);
  XPLMWindowID mouseCapture() const { return capture_; }

  // Calls the draw callback of every visible window, back to front.
  void drawAll();

  std::vector<std::string> describe() const;

 private:
  struct Sniffer {
    XPLMKeySniffer_f callback;
    bool beforeWindows;
    void* refcon;
    bool removed = false;
  };
  bool runSniffers(bool beforeWindows, const KeyEvent& event);

  MisuseLog& misuse_;
  HandleTable<Window> windows_;
  std::vector<XPLMWindowID> zOrder_;
  XPLMWindowID focus_ = nullptr;
  XPLMWindowID capture_ = nullptr;
  std::vector<Sniffer> sniffers_;
  int sniffing_ = 0;
  std::vector<KeyEvent> simulatorKeys_;
};

}  // namespace simhost
