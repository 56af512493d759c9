/*
 * Tests the script reader and runner. splitWords breaks a line into words, honouring quotes,
 * backslash escapes and a trailing # comment. parseAction turns a line into a timed ScriptAction
 * and rejects malformed lines with an invalid_argument that names the location passed in. parseKey
 * turns key names with modifier prefixes into a KeyStroke. The fixture test then builds a plug-in
 * menu, a key sniffer and a captioned text field, and checks that runAction drives each of them;
 * it also checks screenshots, scenery shifts, another plug-in taking the planes, and a
 * runtime_error for a missing widget.
 */
#include <gmock/gmock.h>

#include "sim_fixture.h"
#include "simhost/keys.h"
#include "simhost/sim_script.h"

namespace simhost::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ScriptTest, WordsQuotesAndComments) {
  // The quoted words keep their inner spaces, and the escaped quotes lose their backslashes;
  // everything from the unquoted # onward is dropped.
  EXPECT_THAT(splitWords("  2.5 field \"User ID:\" \"a \\\"b\\\" c\"  # comment"),
              ElementsAre("2.5", "field", "User ID:", "a \"b\" c"));
  EXPECT_THAT(splitWords("# only a comment"), ElementsAre());
  // An unterminated quote is an error; it is not treated as a word that runs to the end of the
  // line.
  EXPECT_THROW(splitWords("1 text \"open"), std::invalid_argument);
}

TEST(ScriptTest, ActionsAreCheckedWhenRead) {
  ScriptAction action;
  // A blank line returns false (nothing to run) instead of throwing, so scripts may hold empty
  // lines.
  EXPECT_FALSE(parseAction("   ", "s:1", action));
  ASSERT_TRUE(parseAction("3 menu \"Skyweave/Plane Window/Toggle Plane List\"", "s:2", action));
  EXPECT_EQ(action.atSeconds, 3.0);
  EXPECT_EQ(action.verb, "menu");
  // Each line breaks the grammar in a different way, and every error message must carry the
  // location passed to parseAction.
  const char* bad[] = {
      "x key TAB",   "1 key NOPE",       "1 fly away",         "1 field OnlyCaption",
      "1 mouse 3 4", "1 mouse down x 4", "-1 key TAB",         "1",
      "1 shift now", "1 other-plugin",   "1 other-plugin take"};
  for (const char* line : bad) {
    EXPECT_THROW(parseAction(line, "s:9", action), std::invalid_argument) << line;
    // The parse is repeated only to inspect the message, because EXPECT_THROW does not expose the
    // exception.
    try {
      parseAction(line, "s:9", action);
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), HasSubstr("s:9")) << line;
    }
  }
}

TEST(KeysTest, NamesModifiersAndCharacters) {
  const KeyStroke tab = parseKey("shift+ctrl+TAB");
  EXPECT_EQ(tab.key, '\t');
  // Every name before the last + is a modifier, and the flags are combined.
  EXPECT_EQ(tab.modifiers, xplm_ShiftFlag | xplm_ControlFlag);
  EXPECT_EQ(parseKey("enter").key, '\r');
  // A lone + is the plus character itself, not an empty modifier list.
  EXPECT_EQ(parseKey("+").key, '+');
  // An uppercase letter implies the shift flag by itself.
  EXPECT_EQ(parseKey("A").modifiers, xplm_ShiftFlag);
  // A letter's virtual key is its uppercase form, whatever case was typed.
  EXPECT_EQ(parseKey("a").virtualKey, 'A');
  EXPECT_THROW(parseKey("hyper+a"), std::invalid_argument);
}

std::vector<std::string> menuChoices;
// The item reference is the string given when the menu item was appended, so each choice records
// that text.
void recordMenu(void*, void* item) { menuChoices.push_back(static_cast<const char*>(item)); }
std::vector<std::string> keysSeen;
// Only key-down events are recorded, so each press counts once; returning 1 passes the key on.
int recordKey(char key, XPLMKeyFlags flags, char, void*) {
  if (flags & xplm_DownFlag) keysSeen.push_back(std::string(1, key));
  return 1;
}

class ScriptRunTest : public SimTest {};

TEST_F(ScriptRunTest, ActionsDriveMenusKeysWidgetsAndScreenshots) {
  menuChoices.clear();
  keysSeen.clear();
  // The appended item's index becomes the parent item of the submenu, which gives the path
  // Skyweave/Plane Window.
  const int item = XPLMAppendMenuItem(XPLMFindPluginsMenu(), "Skyweave", nullptr, 1);
  XPLMMenuID menu =
      XPLMCreateMenu("Plane Window", XPLMFindPluginsMenu(), item, recordMenu, nullptr);
  XPLMAppendMenuItem(menu, "Toggle Plane List", const_cast<char*>("2"), 1);
  XPLMRegisterKeySniffer(recordKey, 0, nullptr);
  XPWidgetID dialog =
      XPCreateWidget(0, 300, 300, 0, 1, "Dialog", 1, nullptr, xpWidgetClass_MainWindow);
  XPCreateWidget(10, 250, 100, 238, 1, "Call/Nickname:", 0, dialog, xpWidgetClass_Caption);
  XPWidgetID field =
      XPCreateWidget(105, 250, 215, 238, 1, "OLD", 0, dialog, xpWidgetClass_TextField);

  // The two menu lines spell the same item differently, as a slash path and as a parent plus a
  // quoted name, so "2" is recorded twice; one key action can press several keys in order.
  for (const char* line :
       {"0 menu Skyweave/Plane Window/Toggle Plane List", "0 menu Skyweave \"Toggle Plane List\"",
        "0 key TAB x", "0 field Call/Nickname: \"N123 AB\""}) {
    ScriptAction action;
    ASSERT_TRUE(parseAction(line, "t", action));
    runAction(sim(), action, {});
  }
  EXPECT_THAT(menuChoices, ElementsAre("2", "2"));
  EXPECT_THAT(keysSeen, ElementsAre("\t", "x"));
  // The field is found through the caption beside it, and its text is replaced rather than
  // appended to "OLD".
  EXPECT_EQ(sim().widgets().find(field)->descriptor, "N123 AB");

  ScriptAction shot;
  ASSERT_TRUE(parseAction("0 screenshot \"" + (folder_ / "shot.png").string() + "\"", "t", shot));
  sim().runFrames(1);
  runAction(sim(), shot, {});
  EXPECT_TRUE(std::filesystem::exists(folder_ / "shot.png"));

  // The scenery and another traffic plug-in.
  for (const char* line : {"0 shift", "0 other-plugin ask"}) {
    ScriptAction action;
    ASSERT_TRUE(parseAction(line, "t", action));
    runAction(sim(), action, {});
  }
  EXPECT_EQ(sim().sceneryShifts(), 1);
  // The "ask" mode leaves the planes held by the other plug-in until "release" gives them back to
  // nobody.
  EXPECT_EQ(sim().planes().holder(), Planes::Holder::OtherPlugIn);
  ScriptAction release;
  ASSERT_TRUE(parseAction("0 other-plugin release", "t", release));
  runAction(sim(), release, {});
  EXPECT_EQ(sim().planes().holder(), Planes::Holder::Nobody);

  ScriptAction missing;
  // The location given at parse time travels in the action, and runAction reports it when the
  // widget is missing at run time.
  ASSERT_TRUE(parseAction("0 widget Nowhere", "script:4", missing));
  try {
    runAction(sim(), missing, {});
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("script:4"));
  }
  XPDestroyWidget(dialog, 1);
  XPLMUnregisterKeySniffer(recordKey, 0, nullptr);
}

}  // namespace
}  // namespace simhost::testing
