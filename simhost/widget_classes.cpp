// The standard widget classes: how each draws itself and answers the mouse and the keyboard.
//
// Buttons: a push button lights while pressed and sends xpMsg_PushButtonPressed (up the chain,
// p1 = the button) on a release inside it; a check box flips and a radio button sets its state
// on the press, then sends xpMsg_ButtonStateChanged (p1 = the button, p2 = the new state) -
// never when the state does not change, and never when code sets the property. A main window
// with close boxes sends xpMessage_CloseButtonPushed on a release inside its close box. A text
// field takes the keyboard on a press and edits its descriptor from printable keys and
// backspace/delete.
#include <cstdint>

#include "simhost/widgets.h"

namespace simhost {
namespace {

bool enabled(const Widget& widget) { return widget.property(xpProperty_Enabled, 1) != 0; }

bool inCloseBox(const Widget& window, int x, int y) {
  if (window.property(xpProperty_MainWindowHasCloseBoxes) == 0) return false;
  const auto box = Widgets::closeBox(window);
  return x >= box[0] && x <= box[2] && y <= box[1] && y >= box[3];
}

void draw(Widgets& library, XPWidgetID self, const Widget& widget) {
  WidgetOp op{widget.widgetClass, widget.left,   widget.top,
              widget.right,       widget.bottom, widget.descriptor};
  op.buttonType = static_cast<int>(widget.property(xpProperty_ButtonType));
  op.buttonBehavior = static_cast<int>(widget.property(xpProperty_ButtonBehavior));
  op.buttonState = static_cast<int>(widget.property(xpProperty_ButtonState));
  op.hilited = static_cast<int>(widget.property(xpProperty_Hilited));
  op.password = widget.widgetClass == xpWidgetClass_TextField &&
                widget.property(xpProperty_PasswordMode) != 0;
  op.hasKeyboardFocus = library.keyboardFocus() == self;
  op.hasCloseBox = widget.widgetClass == xpWidgetClass_MainWindow &&
                   widget.property(xpProperty_MainWindowHasCloseBoxes) != 0;
  library.record(std::move(op));
}

int mainWindow(Widgets& library, XPWidgetMessage message, XPWidgetID self,
               const XPMouseState_t& mouse) {
  Widget* window = library.get(self, "main window");
  switch (message) {
    case xpMsg_MouseDown:
      window->closeBoxPressed = inCloseBox(*window, mouse.x, mouse.y);
      return 1;
    case xpMsg_MouseDrag:
      return 1;
    case xpMsg_MouseUp:
      if (window->closeBoxPressed && inCloseBox(*window, mouse.x, mouse.y)) {
        window->closeBoxPressed = false;
        library.send(self, xpMessage_CloseButtonPushed, xpMode_UpChain,
                     reinterpret_cast<intptr_t>(self), 0);
      }
      return 1;
    default:
      return 0;
  }
}

int button(Widgets& library, XPWidgetMessage message, XPWidgetID self,
           const XPMouseState_t& mouse) {
  Widget* widget = library.get(self, "button");
  if (!enabled(*widget))
    return message == xpMsg_MouseDown || message == xpMsg_MouseDrag || message == xpMsg_MouseUp;
  const auto behavior = widget->property(xpProperty_ButtonBehavior);
  const auto selfParam = reinterpret_cast<intptr_t>(self);
  if (behavior == xpButtonBehaviorPushButton) {
    switch (message) {
      case xpMsg_MouseDown:
        library.setProperty(self, xpProperty_Hilited, 1);
        return 1;
      case xpMsg_MouseDrag:
        library.setProperty(self, xpProperty_Hilited, widget->contains(mouse.x, mouse.y) ? 1 : 0);
        return 1;
      case xpMsg_MouseUp:
        library.setProperty(self, xpProperty_Hilited, 0);
        if (widget->contains(mouse.x, mouse.y))
          library.send(self, xpMsg_PushButtonPressed, xpMode_UpChain, selfParam, 0);
        return 1;
      default:
        return 0;
    }
  }
  if (message == xpMsg_MouseDown) {
    const intptr_t state = widget->property(xpProperty_ButtonState);
    const intptr_t next = behavior == xpButtonBehaviorCheckBox ? !state : 1;
    if (next != state) {
      library.setProperty(self, xpProperty_ButtonState, next);
      library.setProperty(self, xpProperty_Hilited, next);
      library.send(self, xpMsg_ButtonStateChanged, xpMode_UpChain, selfParam, next);
    }
    return 1;
  }
  return message == xpMsg_MouseDrag || message == xpMsg_MouseUp;
}

int textField(Widgets& library, XPWidgetMessage message, XPWidgetID self, intptr_t param1) {
  Widget* field = library.get(self, "text field");
  switch (message) {
    case xpMsg_MouseDown:
      if (enabled(*field)) library.setKeyboardFocus(self);
      return 1;
    case xpMsg_MouseDrag:
    case xpMsg_MouseUp:
      return 1;
    case xpMsg_KeyPress: {
      const auto& key = *reinterpret_cast<const XPKeyState_t*>(param1);
      if (key.flags & xplm_UpFlag) return 1;
      const auto code = static_cast<unsigned char>(key.key);
      std::string text = field->descriptor;
      if (code == 8 || code == 127) {
        if (text.empty()) return 1;
        text.pop_back();
      } else if (code >= 32 && code <= 126) {
        const intptr_t limit = field->property(xpProperty_MaxCharacters);
        if (limit > 0 && static_cast<intptr_t>(text.size()) >= limit) return 1;
        text.push_back(static_cast<char>(code));
      } else {
        return 0;
      }
      library.setDescriptor(self, text.c_str());
      library.send(self, xpMsg_TextFieldChanged, xpMode_UpChain, reinterpret_cast<intptr_t>(self),
                   0);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

int standardWidgetClass(XPWidgetMessage message, XPWidgetID self, intptr_t param1, intptr_t) {
  Widgets& library = Widgets::active();
  const Widget* widget = library.find(self);
  if (!widget) return 0;
  if (message == xpMsg_Draw) {
    draw(library, self, *widget);
    return 1;
  }
  const bool mouse =
      message == xpMsg_MouseDown || message == xpMsg_MouseDrag || message == xpMsg_MouseUp;
  const XPMouseState_t position =
      mouse ? *reinterpret_cast<const XPMouseState_t*>(param1) : XPMouseState_t{};
  switch (widget->widgetClass) {
    case xpWidgetClass_MainWindow:
      return mainWindow(library, message, self, position);
    case xpWidgetClass_Button:
      return button(library, message, self, position);
    case xpWidgetClass_TextField:
      return textField(library, message, self, param1);
    default:
      return 0;  // sub-windows and captions pass the mouse to their container
  }
}

}  // namespace simhost
