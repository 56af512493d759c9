/*
 * Tests the simulator's widget emulation on a dialog rebuilt for every test: a main window with a
 * close box, a sub-window, a caption, a text field, and radio, check-box and push buttons.
 * dialogFunction and buttonFunction append the click, state, close and text-change messages they
 * receive to the shared seen list, which SetUp clears, so each test compares an exact message
 * sequence. Mouse and key helpers on sim() hit-test widgets and send messages to a widget's own
 * added function before its dialog's. TearDown destroys the dialog only if it still exists,
 * because one test destroys it itself.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "sim_fixture.h"

namespace simhost::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The messages the dialog's functions saw: (who, message, p1 widget, p2).
struct Seen {
  std::string who;
  int message;
  // The first message parameter, read as the widget the message concerns, such as the button
  // pressed or the window whose close box was hit.
  XPWidgetID param1;
  // The second parameter: a button's new state, 1 or 0, for state changes, and 0 for presses and
  // closes.
  intptr_t param2;
  // Defaulted equality lets ElementsAre compare whole records.
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> seen;
// What buttonFunction returns: 0 lets a message go on to the dialog, and 1 stops it at the button.
int buttonFunctionResult = 0;

// Filters out drawing, mouse and other traffic, so seen holds only the messages the tests assert
// on.
bool interesting(int message) {
  return message == xpMessage_CloseButtonPushed || message == xpMsg_PushButtonPressed ||
         message == xpMsg_ButtonStateChanged || message == xpMsg_TextFieldChanged;
}

int dialogFunction(XPWidgetMessage message, XPWidgetID, intptr_t p1, intptr_t p2) {
  // Returning 0 leaves every other message to the default handling.
  if (!interesting(message)) return 0;
  seen.push_back({"dialog", message, reinterpret_cast<XPWidgetID>(p1), p2});
  return 1;
}

int buttonFunction(XPWidgetMessage message, XPWidgetID, intptr_t p1, intptr_t p2) {
  if (!interesting(message)) return 0;
  seen.push_back({"button", message, reinterpret_cast<XPWidgetID>(p1), p2});
  return buttonFunctionResult;
}

class WidgetsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    seen.clear();
    buttonFunctionResult = 0;
    dialog = XPCreateWidget(100, 500, 400, 200, 1, "Control & Settings", 1, nullptr,
                            xpWidgetClass_MainWindow);
    XPSetWidgetProperty(dialog, xpProperty_MainWindowHasCloseBoxes, 1);
    sub = XPCreateWidget(120, 460, 380, 220, 1, "", 0, dialog, xpWidgetClass_SubWindow);
    caption = XPCreateWidget(140, 450, 240, 438, 1, "User ID:", 0, dialog, xpWidgetClass_Caption);
    field = XPCreateWidget(245, 450, 355, 438, 1, "abc", 0, dialog, xpWidgetClass_TextField);
    // button() lays each button out 12 pixels tall below its top; the radio button and the check
    // box share the radio button type and differ only in behaviour.
    solo = button("Solo", 245, 400, 255, xpButtonBehaviorRadioButton);
    check = button("Connect at startup", 245, 300, 255, xpButtonBehaviorCheckBox);
    apply = button("Apply", 225, 240, 270, xpButtonBehaviorPushButton);
    XPAddWidgetCallback(dialog, dialogFunction);
  }
  void TearDown() override {
    // sim_ is checked because the simulator may not exist if setup failed, and the dialog because
    // one test has already destroyed it.
    if (sim_ && sim().widgets().find(dialog)) XPDestroyWidget(dialog, 1);
    SimTest::TearDown();
  }
  XPWidgetID button(const char* label, int left, int top, int right, int behavior) {
    XPWidgetID id =
        XPCreateWidget(left, top, right, top - 12, 1, label, 0, dialog, xpWidgetClass_Button);
    XPSetWidgetProperty(id, xpProperty_ButtonType,
                        behavior == xpButtonBehaviorPushButton ? xpPushButton : xpRadioButton);
    XPSetWidgetProperty(id, xpProperty_ButtonBehavior, behavior);
    return id;
  }
  XPWidgetID dialog, sub, caption, field, solo, check, apply;
};

TEST_F(WidgetsTest, PushButtonPressesOnReleaseInsideOnly) {
  // A full click gives one press. A press dragged outside loses its highlight, and releasing there
  // sends nothing, so only the first click is seen.
  sim().clickWidget(apply);
  sim().mouseDown(230, 235);
  EXPECT_EQ(XPGetWidgetProperty(apply, xpProperty_Hilited, nullptr), 1);
  sim().mouseDrag(600, 600);
  EXPECT_EQ(XPGetWidgetProperty(apply, xpProperty_Hilited, nullptr), 0);
  sim().mouseUp(600, 600);  // released outside: no press
  EXPECT_THAT(seen, ElementsAre(Seen{"dialog", xpMsg_PushButtonPressed, apply, 0}));
}

TEST_F(WidgetsTest, AFunctionOnTheButtonSeesThePressFirstAndCanStopIt) {
  // The added function runs ahead of the dialog's. With result 0 the first press reaches the
  // dialog; with result 1 the second stops at the button.
  XPAddWidgetCallback(apply, buttonFunction);
  sim().clickWidget(apply);
  buttonFunctionResult = 1;
  sim().clickWidget(apply);
  EXPECT_THAT(seen, ElementsAre(Seen{"button", xpMsg_PushButtonPressed, apply, 0},
                                Seen{"dialog", xpMsg_PushButtonPressed, apply, 0},
                                Seen{"button", xpMsg_PushButtonPressed, apply, 0}));
}

TEST_F(WidgetsTest, RadioSetsOnceAndCheckBoxToggles) {
  // Clicking a radio button that is already set sends nothing, while each check-box click flips
  // the state and reports the new value as param2.
  sim().clickWidget(solo);
  sim().clickWidget(solo);  // already set: no message
  sim().clickWidget(check);
  sim().clickWidget(check);
  EXPECT_THAT(seen, ElementsAre(Seen{"dialog", xpMsg_ButtonStateChanged, solo, 1},
                                Seen{"dialog", xpMsg_ButtonStateChanged, check, 1},
                                Seen{"dialog", xpMsg_ButtonStateChanged, check, 0}));
  EXPECT_EQ(XPGetWidgetProperty(solo, xpProperty_ButtonState, nullptr), 1);
  EXPECT_EQ(XPGetWidgetProperty(check, xpProperty_ButtonState, nullptr), 0);
}

// Property changes made from code are silent, and a disabled button ignores the click entirely.
TEST_F(WidgetsTest, StateSetFromCodeSendsNoMessageAndDisabledButtonsIgnoreClicks) {
  XPSetWidgetProperty(solo, xpProperty_ButtonState, 0);
  XPSetWidgetProperty(check, xpProperty_ButtonState, 1);
  XPSetWidgetProperty(apply, xpProperty_Enabled, 0);
  sim().clickWidget(apply);
  EXPECT_THAT(seen, IsEmpty());
  EXPECT_EQ(XPGetWidgetProperty(check, xpProperty_ButtonState, nullptr), 1);
}

TEST_F(WidgetsTest, CloseBoxSendsCloseButtonPushedFromTheWindow) {
  // Elements 0 and 2 of the box are its horizontal edges and 1 and 3 its vertical ones, so the
  // averages give the centre point.
  const auto box = Widgets::closeBox(*sim().widgets().find(dialog));
  sim().click((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
  sim().click(110, 210);  // elsewhere in the window
  EXPECT_THAT(seen, ElementsAre(Seen{"dialog", xpMessage_CloseButtonPushed, dialog, 0}));
}

TEST_F(WidgetsTest, TextFieldTakesTheKeyboardAndEditsItsDescriptor) {
  sim().typeIntoField(field, "dZ");
  sim().pressKey('\b');
  sim().pressKey(static_cast<char>(0xE9));  // not printable ASCII: ignored
  sim().typeText("9");
  char text[16];
  // typeIntoField focuses the field and appends: "abc" plus "dZ" gives "abcdZ", backspace gives
  // "abcd", the byte 0xE9 is ignored, and "9" gives "abcd9". That is four changes, so four
  // messages.
  EXPECT_EQ(XPGetWidgetDescriptor(field, text, sizeof text), 5);
  EXPECT_STREQ(text, "abcd9");
  EXPECT_EQ(sim().widgets().keyboardFocus(), field);
  EXPECT_EQ(seen.size(), 4u);  // each change says xpMsg_TextFieldChanged
  // Hiding the dialog gives the keyboard back to the simulator.
  XPHideWidget(dialog);
  // Hiding the dialog clears both the widget keyboard focus and the window focus.
  EXPECT_EQ(sim().widgets().keyboardFocus(), nullptr);
  EXPECT_EQ(sim().windows().focus(), nullptr);
}

TEST_F(WidgetsTest, DescriptorCopiesLikeStrncpy) {
  char buffer[4];
  std::memset(buffer, 'x', sizeof buffer);
  // The full length is returned whatever the buffer size. At most the given count is copied, with
  // no terminator; a null buffer only asks for the length.
  EXPECT_EQ(XPGetWidgetDescriptor(caption, buffer, 4), 8);  // "User ID:" does not fit
  EXPECT_EQ(std::string(buffer, 4), "User");                // and is not terminated
  EXPECT_EQ(XPGetWidgetDescriptor(caption, nullptr, 0), 8);
  XPSetWidgetDescriptor(caption, nullptr);
  // A null descriptor reads back as empty.
  EXPECT_EQ(XPGetWidgetDescriptor(caption, nullptr, 0), 0);
}

// A widget is visible only if it and every container above it are shown; showing the dialog again
// does not undo the caption's own hide.
TEST_F(WidgetsTest, VisibilityCountsEveryContainer) {
  XPHideWidget(caption);
  EXPECT_EQ(XPIsWidgetVisible(caption), 0);
  EXPECT_EQ(XPIsWidgetVisible(field), 1);
  XPHideWidget(dialog);
  EXPECT_EQ(XPIsWidgetVisible(field), 0);
  EXPECT_FALSE(sim().click(300, 300));  // a hidden dialog takes no clicks
  XPShowWidget(dialog);
  EXPECT_EQ(XPIsWidgetVisible(field), 1);
  EXPECT_EQ(XPIsWidgetVisible(caption), 0);
}

TEST_F(WidgetsTest, PropertiesExistOnceSetOrGivenByTheClass) {
  int exists = -1;
  // exists reports 0 for a property that was never set, unless the widget's class supplies it, as
  // Enabled on a button does.
  EXPECT_EQ(XPGetWidgetProperty(field, xpProperty_PasswordMode, &exists), 0);
  EXPECT_EQ(exists, 0);
  XPSetWidgetProperty(field, xpProperty_PasswordMode, 1);
  EXPECT_EQ(XPGetWidgetProperty(field, xpProperty_PasswordMode, &exists), 1);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(XPGetWidgetProperty(apply, xpProperty_Enabled, &exists), 1);
  EXPECT_EQ(exists, 1);
  // The main window's close-box property and the sub-window's type share an id, per widget.
  EXPECT_EQ(XPGetWidgetProperty(sub, xpProperty_SubWindowType, &exists), 0);
  EXPECT_EQ(exists, 0);
}

TEST_F(WidgetsTest, FindersAndDrawing) {
  EXPECT_EQ(sim().widgets().findByDescriptor("Apply"), apply);
  EXPECT_EQ(sim().widgets().fieldNextTo("User ID:"), field);
  EXPECT_EQ(sim().widgets().findAt(250, 445), field);
  // Without a class, findAt returns the field at the point; with the sub-window class, it returns
  // the sub-window under it.
  EXPECT_EQ(sim().widgets().findAt(250, 445, xpWidgetClass_SubWindow), sub);
  sim().runFrames(1);
  const auto drawn = sim().lastFrame().all<WidgetOp>();
  // One draw op per widget, in creation order: main window, sub-window, caption, then the field at
  // index 3.
  ASSERT_EQ(drawn.size(), 7u);
  EXPECT_EQ(drawn[0].widgetClass, xpWidgetClass_MainWindow);
  EXPECT_TRUE(drawn[0].hasCloseBox);
  EXPECT_EQ(drawn[3].descriptor, "abc");
}

std::vector<std::pair<std::string, intptr_t>> lifecycle;

int lifecycleFunction(XPWidgetMessage message, XPWidgetID, intptr_t p1, intptr_t) {
  if (message == xpMsg_Create) lifecycle.emplace_back("create", p1);
  if (message == xpMsg_Destroy) lifecycle.emplace_back("destroy", p1);
  return 0;
}

TEST_F(WidgetsTest, CreateAndDestroyMessages) {
  lifecycle.clear();
  XPAddWidgetCallback(caption, lifecycleFunction);  // added as a subclass: p1 = 1
  XPAddWidgetCallback(sub, lifecycleFunction);
  XPDestroyWidget(sub, 0);     // destroyed directly: p1 = 0
  XPDestroyWidget(dialog, 1);  // children go with it: p1 = 1
  // Both creates come as the functions are added. Then the sub-window is destroyed directly, and
  // then the caption goes with the dialog; the sub-window is not reported a second time.
  EXPECT_THAT(lifecycle, ElementsAre(std::pair<std::string, intptr_t>{"create", 1},
                                     std::pair<std::string, intptr_t>{"create", 1},
                                     std::pair<std::string, intptr_t>{"destroy", 0},
                                     std::pair<std::string, intptr_t>{"destroy", 1}));
  // Both lists are empty, so destroying the dialog also removed its window from the z-order.
  EXPECT_TRUE(sim().widgets().all().empty());
  EXPECT_TRUE(sim().windows().zOrder().empty());
}

}  // namespace
}  // namespace simhost::testing
