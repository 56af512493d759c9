#include <gmock/gmock.h>

#include "sim_fixture.h"

namespace simhost::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> chosen;

// Both refs must be C strings: the submenu's ref is "sw" and each item's ref is its number, so
// choosing the second item records "sw:2".
void handler(void* menuRef, void* itemRef) {
  chosen.push_back(std::string(static_cast<const char*>(menuRef)) + ":" +
                   static_cast<const char*>(itemRef));
}

class MenusTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    chosen.clear();
    // The plug-in's pattern: an item in the Plugins menu with a submenu hanging from it.
    item_ = XPLMAppendMenuItem(XPLMFindPluginsMenu(), "Skyweave", nullptr, 1);
    submenu_ = XPLMCreateMenu("Plane Window", XPLMFindPluginsMenu(), item_, handler,
                              const_cast<char*>("sw"));
    XPLMAppendMenuItem(submenu_, "Control & Settings", const_cast<char*>("1"), 1);
    XPLMAppendMenuItem(submenu_, "Toggle Plane List", const_cast<char*>("2"), 1);
  }
  int item_ = -1;
  XPLMMenuID submenu_ = nullptr;
};

TEST_F(MenusTest, ChoosingByLabelPathCallsTheHandlerOfTheHoldingMenu) {
  EXPECT_EQ(item_, 0);
  // A path may skip the submenu's title, name it, or begin with "Plugins". All three reach the
  // same handler, with the submenu's ref and the item's ref.
  sim().chooseMenu({"Skyweave", "Control & Settings"});
  sim().chooseMenu(
      {"Skyweave", "Plane Window", "Toggle Plane List"});  // the submenu's title may be named
  sim().chooseMenu({"Plugins", "Skyweave", "Toggle Plane List"});
  EXPECT_THAT(chosen, ElementsAre("sw:1", "sw:2", "sw:2"));
}

TEST_F(MenusTest, UnknownPathsSayWhatIsThere) {
  try {
    sim().chooseMenu({"Skyweave", "Nothing"});
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    // The error message lists the submenu's item labels, quoted and comma-separated, in the order
    // they were appended.
    EXPECT_THAT(error.what(), HasSubstr("\"Control & Settings\", \"Toggle Plane List\""));
  }
  // A path that ends on a menu rather than an item is rejected before any handler runs.
  EXPECT_THROW(sim().chooseMenu({"Skyweave"}), std::invalid_argument);  // a menu, not an item
  EXPECT_THROW(sim().chooseMenu({"Skyweave", "Plane Window"}), std::invalid_argument);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(MenusTest, DestroyingTheSubmenuLeavesTheParentItemUntilRemoved) {
  // The Plugins menu item outlives its submenu, so it stays registered and choosing through it
  // fails until it is removed.
  XPLMDestroyMenu(submenu_);
  EXPECT_THAT(sim().registrations(), ElementsAre("Plugins menu item \"Skyweave\""));
  EXPECT_THROW(sim().chooseMenu({"Skyweave", "Control & Settings"}), std::invalid_argument);
  XPLMRemoveMenuItem(XPLMFindPluginsMenu(), item_);
  EXPECT_TRUE(sim().registrations().empty());
}

TEST_F(MenusTest, BadMenuCallsAreMisuse) {
  // Four misuses follow: a parent item index that does not exist, an empty title with no parent,
  // an unknown menu ID, and destroying the Plugins menu itself. The two creates return null and
  // the append returns a negative index.
  EXPECT_EQ(XPLMCreateMenu("Orphan", XPLMFindPluginsMenu(), 5, handler, nullptr), nullptr);
  EXPECT_EQ(XPLMCreateMenu("", nullptr, 0, handler, nullptr), nullptr);
  EXPECT_LT(XPLMAppendMenuItem(reinterpret_cast<XPLMMenuID>(0x99), "x", nullptr, 1), 0);
  XPLMDestroyMenu(XPLMFindPluginsMenu());
  EXPECT_EQ(takeMisuse().size(), 4u);
  // The fixture's own submenu and item are removed so that nothing is left registered after the
  // test.
  XPLMDestroyMenu(submenu_);
  XPLMRemoveMenuItem(XPLMFindPluginsMenu(), item_);
}

}  // namespace
}  // namespace simhost::testing
