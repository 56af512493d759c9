/*
 * Keeps every widget in a handle table and delivers all behaviour as messages through send, which
 * walks each widget's function chain in the chosen mode. Creating a widget, or changing its
 * properties, descriptor or visibility, updates the Widget record first and then sends the
 * matching message, so handlers see the new state. Root widgets own a WindowManager window whose
 * draw, key and mouse callbacks come back here with this object as refcon, and lead on to
 * drawTree, the focused widget or the captured widget. Destroying or hiding a widget releases the
 * keyboard focus when it lies in the affected subtree.
 */
#include "simhost/widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace simhost {
namespace {

// Set by the constructor and cleared by the destructor, so it names the most recently constructed
// library until any instance is destroyed.
Widgets* activeLibrary = nullptr;

// Generic messages of the library that the shared header does not name.
constexpr XPWidgetMessage kMsgAcceptChild = 13;
constexpr XPWidgetMessage kMsgAcceptParent = 15;

// create refuses any class outside this list, reporting misuse and returning null.
constexpr XPWidgetClass kSupportedClasses[] = {xpWidgetClass_MainWindow, xpWidgetClass_SubWindow,
                                               xpWidgetClass_Button, xpWidgetClass_TextField,
                                               xpWidgetClass_Caption};

}  // namespace

Widgets::Widgets(WindowManager& windows, DrawingRecord& drawing, MisuseLog& misuse)
    : windows_(windows), drawing_(drawing), misuse_(misuse), widgets_(kWidgetTag) {
  activeLibrary = this;
}

Widgets::~Widgets() { activeLibrary = nullptr; }

Widgets& Widgets::active() {
  if (!activeLibrary) throw std::logic_error("no widget library is alive");
  return *activeLibrary;
}

// Every host entry point looks its handle up here, so an unknown handle is reported under the
// calling function's name; callers must still handle the null result.
Widget* Widgets::get(XPWidgetID id, const char* function) {
  Widget* widget = widgets_.find(id);
  if (!widget) misuse_.report(std::string(function) + ": " + handleText("unknown widget", id));
  return widget;
}

XPWidgetID Widgets::create(int left, int top, int right, int bottom, int visible,
                           const char* descriptor, int isRoot, XPWidgetID container,
                           XPWidgetClass widgetClass) {
  if (std::find(std::begin(kSupportedClasses), std::end(kSupportedClasses), widgetClass) ==
      std::end(kSupportedClasses)) {
    misuse_.report("XPCreateWidget: widget class " + std::to_string(widgetClass) +
                   " is not one this simulator provides");
    return nullptr;
  }
  // A root keeps no container: the misuse is reported and creation goes on as if none was given.
  if (isRoot && container) {
    misuse_.report("XPCreateWidget: a root widget given a container; the container is ignored");
    container = nullptr;
  }
  // An unknown container is reported by get and dropped, so the widget is created without a
  // parent.
  if (container && !get(container, "XPCreateWidget")) container = nullptr;

  auto widget = std::make_unique<Widget>();
  widget->widgetClass = widgetClass;
  widget->left = left;
  widget->top = top;
  widget->right = right;
  widget->bottom = bottom;
  widget->visible = visible != 0;
  widget->isRoot = isRoot != 0;
  widget->descriptor = descriptor ? descriptor : "";
  // Every widget starts with the standard class function alone; addCallback puts later functions
  // in front of it.
  widget->functions = {standardWidgetClass};
  if (widgetClass == xpWidgetClass_Button)
    widget->properties = {
        {xpProperty_Hilited, 0}, {xpProperty_ButtonState, 0}, {xpProperty_Enabled, 1}};
  if (widgetClass == xpWidgetClass_TextField)
    widget->properties = {{xpProperty_MaxCharacters, 512},
                          {1407 /* font */, xplmFont_Basic},
                          {xpProperty_Enabled, 1}};
  const XPWidgetID id = widgets_.add(std::move(widget));
  // xpMsg_Create goes out before the window and container links exist, so its handler sees a
  // parentless widget without a window.
  send(id, xpMsg_Create, xpMode_Direct, 0, 0);
  // Each later step looks the widget up again, because the create handler may already have
  // destroyed it.
  if (isRoot && widgets_.find(id))
    widgets_.find(id)->window = windows_.create(left, top, right, bottom, visible, drawWindow,
                                                handleWindowKey, handleWindowMouse, this);
  if (container && widgets_.find(id) && widgets_.find(container)) {
    widgets_.find(container)->children.push_back(id);
    widgets_.find(id)->parent = container;
    // Both sides are told only after the links are in place, the child first, each message
    // carrying the other handle in param1.
    send(id, kMsgAcceptParent, xpMode_Direct, reinterpret_cast<intptr_t>(container), 0);
    send(container, kMsgAcceptChild, xpMode_Direct, reinterpret_cast<intptr_t>(id), 0);
  }
  return id;
}

void Widgets::destroy(XPWidgetID id, bool destroyChildren) {
  if (get(id, "XPDestroyWidget")) destroyTree(id, destroyChildren, false);
}

void Widgets::destroyTree(XPWidgetID id, bool destroyChildren, bool fromParent) {
  Widget* widget = widgets_.find(id);
  if (!widget) return;
  // The focus is released through setKeyboardFocus, so its holder gets xpMsg_KeyLoseFocus while it
  // still exists.
  if (focus_ && isAncestorOrSelf(id, focus_)) setKeyboardFocus(nullptr);
  if (mouseCapture_ == id) mouseCapture_ = nullptr;
  // Detaching from the parent first keeps the parent's children list from naming a widget that is
  // about to disappear.
  if (Widget* parent = widgets_.find(widget->parent)) std::erase(parent->children, id);
  widget->parent = nullptr;
  // A copy, because each destroyed child erases itself from this list while the loop runs.
  const std::vector<XPWidgetID> children = widget->children;
  for (XPWidgetID child : children) {
    if (destroyChildren) {
      destroyTree(child, true, true);
    } else if (Widget* orphan = widgets_.find(child)) {
      // Kept children become parentless, so rootOf treats each one as the root of its own tree,
      // although it has no window.
      orphan->parent = nullptr;
    }
  }
  // Every function in the chain hears the destruction; param1 is 1 when the widget goes because
  // its container was destroyed with its children.
  send(id, xpMsg_Destroy, xpMode_DirectAllCallbacks, fromParent ? 1 : 0, 0);
  // Looked up again in case a destroy handler already removed it; the window goes with the widget.
  if (Widget* dying = widgets_.find(id)) {
    if (dying->window) windows_.destroy(dying->window);
    widgets_.remove(id);
  }
}

void Widgets::addCallback(XPWidgetID id, XPWidgetFunc_t function) {
  Widget* widget = get(id, "XPAddWidgetCallback");
  if (!widget || !function) return;
  widget->functions.insert(widget->functions.begin(), function);
  // Once mode reaches only the front function, so just the newly added function gets xpMsg_Create,
  // with param1 1.
  send(id, xpMsg_Create, xpMode_Once, 1, 0);
}

void Widgets::setProperty(XPWidgetID id, XPWidgetPropertyID property, intptr_t value) {
  Widget* widget = get(id, "XPSetWidgetProperty");
  if (!widget) return;
  // Any property id is stored, known or not; the change message carries the id and the new value.
  widget->properties[property] = value;
  send(id, xpMsg_PropertyChanged, xpMode_Direct, property, value);
}

intptr_t Widgets::getProperty(XPWidgetID id, XPWidgetPropertyID property, int* exists) {
  const Widget* widget = get(id, "XPGetWidgetProperty");
  // Unknown widgets and unset properties both read as 0 with exists set to 0, so a stored 0 can be
  // told apart only through exists.
  const bool known = widget && widget->properties.count(property);
  if (exists) *exists = known ? 1 : 0;
  return known ? widget->properties.at(property) : 0;
}

void Widgets::setDescriptor(XPWidgetID id, const char* descriptor) {
  Widget* widget = get(id, "XPSetWidgetDescriptor");
  if (!widget) return;
  widget->descriptor = descriptor ? descriptor : "";
  send(id, xpMsg_DescriptorChanged, xpMode_Direct, 0, 0);
}

int Widgets::getDescriptor(XPWidgetID id, char* buffer, int maxLength) {
  const Widget* widget = get(id, "XPGetWidgetDescriptor");
  if (!widget) return 0;
  const int length = static_cast<int>(widget->descriptor.size());
  if (buffer && maxLength > 0) std::strncpy(buffer, widget->descriptor.c_str(), maxLength);
  return length;
}

void Widgets::show(XPWidgetID id) {
  Widget* widget = get(id, "XPShowWidget");
  // Showing an already visible widget does nothing and sends no message.
  if (!widget || widget->visible) return;
  widget->visible = true;
  if (widget->window) windows_.setVisible(widget->window, true);
  // UpChain lets containers hear of a child being shown; param1 names the widget that changed.
  send(id, xpMsg_Shown, xpMode_UpChain, reinterpret_cast<intptr_t>(id), 0);
}

// Hiding the widget that holds the keyboard, or one of its containers, hands the keyboard back
// to the simulator: keys must not go on flowing into a field that nobody can see.
void Widgets::hide(XPWidgetID id) {
  Widget* widget = get(id, "XPHideWidget");
  if (!widget || !widget->visible) return;
  widget->visible = false;
  if (widget->window) windows_.setVisible(widget->window, false);
  if (focus_ && isAncestorOrSelf(id, focus_)) {
    // The root is found before the focus is cleared, since rootOf of a null focus finds nothing.
    const Widget* root = widgets_.find(rootOf(focus_));
    setKeyboardFocus(nullptr);
    // The window gives up the simulator's keyboard only if it still holds it, so a focus already
    // moved elsewhere is left alone.
    if (root && windows_.focus() == root->window) windows_.takeFocus(nullptr);
  }
  send(id, xpMsg_Hidden, xpMode_UpChain, reinterpret_cast<intptr_t>(id), 0);
}

int Widgets::isVisible(XPWidgetID id) {
  return get(id, "XPIsWidgetVisible") && visibleInTree(id) ? 1 : 0;
}

bool Widgets::visibleInTree(XPWidgetID id) const {
  for (const Widget* widget = widgets_.find(id); widget; widget = widgets_.find(widget->parent))
    if (!widget->visible) return false;
  // Reached only when no widget on the chain was hidden; false here means the starting handle was
  // unknown.
  return widgets_.find(id) != nullptr;
}

int Widgets::send(XPWidgetID id, XPWidgetMessage message, DispatchMode mode, intptr_t param1,
                  intptr_t param2, XPWidgetID* handledBy) {
  bool handled = false;
  // Each pass handles one widget; only UpChain moves on to the container, and it stops once the
  // message is handled.
  for (XPWidgetID target = id; target && !handled;) {
    const Widget* widget = widgets_.find(target);
    if (!widget) break;
    // Copied because a function may add callbacks or destroy widgets while it runs.
    std::vector<XPWidgetFunc_t> functions = widget->functions;
    // The chain always holds at least the class function, so Once keeps just the newest function.
    if (mode == xpMode_Once) functions.resize(1);
    for (XPWidgetFunc_t function : functions) {
      if (function(message, target, param1, param2)) {
        handled = true;
        // Only the first widget to handle the message is recorded, and only into an empty slot.
        if (handledBy && !*handledBy) *handledBy = target;
        // DirectAllCallbacks goes on through the whole chain; every other mode stops at the first
        // function returning nonzero.
        if (mode != xpMode_DirectAllCallbacks) break;
      }
      if (!widgets_.find(target)) break;  // destroyed by its own function
    }
    // Recursive also sends to every child, depth first, whether or not this widget handled it; any
    // child handling it makes the whole send count as handled.
    if (mode == xpMode_Recursive && widgets_.find(target)) {
      const std::vector<XPWidgetID> children = widgets_.find(target)->children;
      for (XPWidgetID child : children) handled |= send(child, message, mode, param1, param2) != 0;
    }
    if (mode != xpMode_UpChain || handled) break;
    const Widget* after = widgets_.find(target);
    target = after ? after->parent : nullptr;
  }
  return handled ? 1 : 0;
}

void Widgets::setKeyboardFocus(XPWidgetID id) {
  // An unknown non-null handle is ignored; null always clears the focus.
  if (id && !widgets_.find(id)) return;
  const XPWidgetID previous = focus_;
  // focus_ changes before any message, so the losing widget already sees its successor, and the
  // old window's key callback fired by takeFocus below does not clear the new holder.
  focus_ = id;
  if (previous != id && widgets_.find(previous))
    send(previous, xpMsg_KeyLoseFocus, xpMode_Direct, id ? 1 : 0, 0);
  if (!id) return;
  if (previous != id) send(id, xpMsg_KeyTakeFocus, xpMode_Direct, 0, 0);
  // Checked against focus_ because the take-focus handler may already have moved the focus; a
  // widget whose root has no window gets the focus without any window taking the keyboard.
  if (const Widget* root = widgets_.find(rootOf(id)); root && root->window && focus_ == id)
    windows_.takeFocus(root->window);
}

XPWidgetID Widgets::rootOf(XPWidgetID id) const {
  // Walks up to a widget with no parent; a chain that reaches an unknown handle gives null.
  for (const Widget* widget = widgets_.find(id); widget;
       widget = widgets_.find(id = widget->parent))
    if (!widget->parent) return id;
  return nullptr;
}

XPWidgetID Widgets::rootOfWindow(XPLMWindowID window) const {
  for (XPWidgetID id : widgets_.handles())
    if (widgets_.find(id)->window == window) return id;
  return nullptr;
}

bool Widgets::isAncestorOrSelf(XPWidgetID ancestor, XPWidgetID id) const {
  for (const Widget* widget = widgets_.find(id); widget; widget = widgets_.find(widget->parent)) {
    // Walks from id up the container chain, so a widget counts as its own ancestor; an unknown id
    // gives false.
    if (id == ancestor) return true;
    id = widget->parent;
  }
  return false;
}

XPWidgetID Widgets::hitTest(XPWidgetID id, int x, int y) const {
  const Widget* widget = widgets_.find(id);
  if (!widget || !widget->visible || !widget->contains(x, y)) return nullptr;
  // Children are tried last-added first, so a later sibling covers an earlier one where they
  // overlap; a hidden widget keeps its whole subtree from being hit.
  for (auto it = widget->children.rbegin(); it != widget->children.rend(); ++it)
    if (XPWidgetID hit = hitTest(*it, x, y)) return hit;
  return id;
}

void Widgets::drawWindow(XPLMWindowID window, void* refcon) {
  auto* self = static_cast<Widgets*>(refcon);
  if (XPWidgetID root = self->rootOfWindow(window)) self->drawTree(root);
}

void Widgets::drawTree(XPWidgetID id) {
  const Widget* widget = widgets_.find(id);
  if (!widget || !widget->visible) return;
  // A widget draws before its children, so they paint over it; it is looked up again because
  // drawing may destroy it.
  send(id, xpMsg_Draw, xpMode_Direct, 0, 0);
  const Widget* after = widgets_.find(id);
  if (!after) return;
  const std::vector<XPWidgetID> children = after->children;
  for (XPWidgetID child : children) drawTree(child);
}

void Widgets::handleWindowKey(XPLMWindowID window, char key, XPLMKeyFlags flags, char virtualKey,
                              void* refcon, int losingFocus) {
  auto* self = static_cast<Widgets*>(refcon);
  const XPWidgetID root = self->rootOfWindow(window);
  if (losingFocus) {
    // The simulator's keyboard moved to another window: the field here loses it too.
    if (self->focus_ && self->rootOf(self->focus_) == root) self->setKeyboardFocus(nullptr);
    return;
  }
  if (!self->focus_ || self->rootOf(self->focus_) != root) return;
  XPKeyState_t state{key, flags, virtualKey};
  // The key state lives on this stack frame, so handlers may read it only during the call;
  // unhandled keys travel up to the containers.
  self->send(self->focus_, xpMsg_KeyPress, xpMode_UpChain, reinterpret_cast<intptr_t>(&state), 0);
}

// Widget windows always take the mouse, as the widget library does.
int Widgets::handleWindowMouse(XPLMWindowID window, int x, int y, XPLMMouseStatus status,
                               void* refcon) {
  auto* self = static_cast<Widgets*>(refcon);
  XPMouseState_t state{x, y, 0, 0};
  const auto param = reinterpret_cast<intptr_t>(&state);
  if (status == xplm_MouseDown) {
    // Each press starts without a capture; send writes the first widget that handles the press
    // into mouseCapture_, which then gets the drags and the release.
    self->mouseCapture_ = nullptr;
    if (XPWidgetID target = self->hitTest(self->rootOfWindow(window), x, y))
      self->send(target, xpMsg_MouseDown, xpMode_UpChain, param, 0, &self->mouseCapture_);
    // Returning 1 even when no widget handled the press keeps the window's mouse capture, so the
    // drags still arrive here.
    return 1;
  }
  const XPWidgetID capture = self->mouseCapture_;
  if (status == xplm_MouseUp) self->mouseCapture_ = nullptr;
  // A captured widget destroyed mid-drag receives nothing further.
  if (self->widgets_.find(capture))
    self->send(capture, status == xplm_MouseDrag ? xpMsg_MouseDrag : xpMsg_MouseUp, xpMode_Direct,
               param, 0);
  return 1;
}

XPWidgetID Widgets::findByDescriptor(std::string_view descriptor, XPWidgetClass widgetClass) const {
  XPWidgetID hidden = nullptr;
  for (XPWidgetID id : widgets_.handles()) {
    const Widget* widget = widgets_.find(id);
    if (widget->descriptor != descriptor) continue;
    if (widgetClass != xpWidgetClass_None && widget->widgetClass != widgetClass) continue;
    // A visible match returns at once; otherwise the first hidden match in handle order is the
    // answer.
    if (visibleInTree(id)) return id;
    if (!hidden) hidden = id;
  }
  return hidden;
}

XPWidgetID Widgets::findAt(int x, int y, XPWidgetClass widgetClass) const {
  if (widgetClass == xpWidgetClass_None) {
    // What a click would reach: the top-most widget window first.
    const std::vector<XPLMWindowID> order = windows_.zOrder();
    // Front to back, skipping hidden windows, so the first hit is what a press would reach.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const XPWidgetID root = rootOfWindow(*it);
      const Window* window = windows_.find(*it);
      if (root && window && window->visible)
        if (XPWidgetID hit = hitTest(root, x, y)) return hit;
    }
    return nullptr;
  }
  XPWidgetID found = nullptr;
  for (XPWidgetID id : widgets_.handles()) {
    const Widget* widget = widgets_.find(id);
    // Every match overwrites found, so the last one in handle order wins.
    if (widget->widgetClass == widgetClass && widget->contains(x, y) && visibleInTree(id))
      found = id;
  }
  return found;
}

XPWidgetID Widgets::fieldNextTo(std::string_view caption) const {
  const Widget* label = widgets_.find(findByDescriptor(caption, xpWidgetClass_Caption));
  if (!label) return nullptr;
  XPWidgetID best = nullptr;
  int bestDistance = 0;
  for (XPWidgetID id : widgets_.handles()) {
    const Widget* field = widgets_.find(id);
    if (field->widgetClass != xpWidgetClass_TextField || !visibleInTree(id)) continue;
    // With y up this is vertical overlap: a field spanning 90 to 110 sits on the row of a caption
    // spanning 100 to 115.
    const bool sameRow = field->bottom <= label->top && field->top >= label->bottom;
    // Only fields starting at or right of the caption's right edge count; for a caption ending at
    // 100, fields at 110 and 140 give distances 10 and 40, so the first wins, and ties keep the
    // earlier field.
    const int distance = field->left - label->right;
    if (sameRow && distance >= 0 && (!best || distance < bestDistance)) {
      best = id;
      bestDistance = distance;
    }
  }
  return best;
}

std::array<int, 4> Widgets::closeBox(const Widget& mainWindow) {
  // Fixed offsets from the window's top right corner: right 300 and top 500 give 282, 498, 296,
  // 484.
  return {mainWindow.right - 18, mainWindow.top - 2, mainWindow.right - 4, mainWindow.top - 16};
}

std::vector<std::string> Widgets::describe() const {
  std::vector<std::string> lines;
  for (XPWidgetID id : widgets_.handles()) {
    const Widget* widget = widgets_.find(id);
    lines.push_back(handleText("widget", id) + " of class " + std::to_string(widget->widgetClass) +
                    " \"" + widget->descriptor + "\"");
  }
  if (focus_) lines.push_back(handleText("widget keyboard focus held by", focus_));
  return lines;
}

}  // namespace simhost
