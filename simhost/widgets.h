// The widget library: a tree of widgets with properties, descriptors and visibility, each with
// a chain of widget functions (the newest first, the standard class function last), and the
// dispatch of messages directly, up the container chain, recursively or once. A root widget
// is backed by a window of the WindowManager, so mouse and keys reach widgets through the same
// routing as any window; inside a widget window the press goes to the deepest visible widget
// under the pointer (then up its chain), and the widget that took it gets the drags and the
// release. The standard classes' behaviour is in widget_classes.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/shell/host_api.h"
#include "simhost/drawing_record.h"
#include "simhost/handle_table.h"
#include "simhost/misuse_log.h"
#include "simhost/windows.h"

namespace simhost {

enum DispatchMode : int {
  xpMode_Direct = 0,
  xpMode_UpChain = 1,
  xpMode_Recursive = 2,
  xpMode_DirectAllCallbacks = 3,
  xpMode_Once = 4,
};

struct Widget {
  XPWidgetClass widgetClass;
  int left, top, right, bottom;  // global screen coordinates, y up
  bool visible;
  bool isRoot;
  std::string descriptor;
  XPWidgetID parent = nullptr;
  std::vector<XPWidgetID> children;
  std::vector<XPWidgetFunc_t> functions;  // newest first; the class function last
  std::map<int, intptr_t> properties;
  XPLMWindowID window = nullptr;  // root widgets only
  bool closeBoxPressed = false;   // main window: a press began in the close box
  bool contains(int x, int y) const { return x >= left && x <= right && y >= bottom && y <= top; }
  intptr_t property(int id, intptr_t fallback = 0) const {
    const auto it = properties.find(id);
    return it == properties.end() ? fallback : it->second;
  }
};

class Widgets {
 public:
  Widgets(WindowManager& windows, DrawingRecord& drawing, MisuseLog& misuse);
  ~Widgets();
  Widgets(const Widgets&) = delete;
  Widgets& operator=(const Widgets&) = delete;

  // The one widget library of the running simulator, for the standard class functions.
  static Widgets& active();

  // ---- The host interface ----
  XPWidgetID create(int left, int top, int right, int bottom, int visible, const char* descriptor,
                    int isRoot, XPWidgetID container, XPWidgetClass widgetClass);
  void destroy(XPWidgetID id, bool destroyChildren);
  void addCallback(XPWidgetID id, XPWidgetFunc_t function);
  void setProperty(XPWidgetID id, XPWidgetPropertyID property, intptr_t value);
  intptr_t getProperty(XPWidgetID id, XPWidgetPropertyID property, int* exists);
  void setDescriptor(XPWidgetID id, const char* descriptor);
  // The descriptor's full length; copies like strncpy (no NUL when it does not fit).
  int getDescriptor(XPWidgetID id, char* buffer, int maxLength);
  void show(XPWidgetID id);
  void hide(XPWidgetID id);
  // 1 only when the widget and every container above it are visible.
  int isVisible(XPWidgetID id);

  // Sends a message; returns 1 if a widget function handled it, and names that widget.
  int send(XPWidgetID id, XPWidgetMessage message, DispatchMode mode, intptr_t param1,
           intptr_t param2, XPWidgetID* handledBy = nullptr);

  // Gives a widget the keyboard (its root window takes the simulator's keyboard focus);
  // null releases it.
  void setKeyboardFocus(XPWidgetID id);
  XPWidgetID keyboardFocus() const { return focus_; }

  // ---- Queries for tests and scripts ----
  const Widget* find(XPWidgetID id) const { return widgets_.find(id); }
  std::vector<XPWidgetID> all() const { return widgets_.handles(); }
  // The first widget (visible ones first) with this descriptor, of the class if one is given.
  XPWidgetID findByDescriptor(std::string_view descriptor,
                              XPWidgetClass widgetClass = xpWidgetClass_None) const;
  // With no class: the widget a click at the point would reach. With a class: the newest
  // visible widget of that class under the point.
  XPWidgetID findAt(int x, int y, XPWidgetClass widgetClass = xpWidgetClass_None) const;
  // The visible text field on the caption's row, nearest to its right.
  XPWidgetID fieldNextTo(std::string_view caption) const;
  // Where a main window with close boxes has its close box: left, top, right, bottom.
  static std::array<int, 4> closeBox(const Widget& mainWindow);
  std::vector<std::string> describe() const;

  // For the class functions.
  Widget* get(XPWidgetID id, const char* function);
  void record(WidgetOp op) { drawing_.widget(std::move(op)); }

 private:
  static void drawWindow(XPLMWindowID window, void* refcon);
  static void handleWindowKey(XPLMWindowID window, char key, XPLMKeyFlags flags, char virtualKey,
                              void* refcon, int losingFocus);
  static int handleWindowMouse(XPLMWindowID window, int x, int y, XPLMMouseStatus status,
                               void* refcon);

  bool visibleInTree(XPWidgetID id) const;
  XPWidgetID rootOf(XPWidgetID id) const;
  XPWidgetID rootOfWindow(XPLMWindowID window) const;
  XPWidgetID hitTest(XPWidgetID id, int x, int y) const;
  bool isAncestorOrSelf(XPWidgetID ancestor, XPWidgetID id) const;
  void destroyTree(XPWidgetID id, bool destroyChildren, bool fromParent);
  void drawTree(XPWidgetID id);

  WindowManager& windows_;
  DrawingRecord& drawing_;
  MisuseLog& misuse_;
  HandleTable<Widget> widgets_;
  XPWidgetID focus_ = nullptr;
  XPWidgetID mouseCapture_ = nullptr;
};

// The function of the standard classes (main window, sub-window, button, text field, caption).
int standardWidgetClass(XPWidgetMessage message, XPWidgetID self, intptr_t param1, intptr_t param2);

}  // namespace simhost
