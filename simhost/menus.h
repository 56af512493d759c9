// Menus: the Plugins menu that exists from start-up, menus that plug-ins create (in the menu
// bar or hanging from an item as a submenu), their items, and choosing an item by the labels
// on the way to it, which calls the handler of the menu that holds the item.
#pragma once

#include <string>
#include <vector>

#include "plugin/shell/host_api.h"
#include "simhost/handle_table.h"
#include "simhost/misuse_log.h"

namespace simhost {

struct MenuItem {
  std::string label;
  void* itemRef;
  XPLMMenuID submenu = nullptr;
};

struct Menu {
  std::string title;
  XPLMMenuID parent;  // null: the menu bar
  XPLMMenuHandler_f handler;
  void* menuRef;
  std::vector<MenuItem> items;
};

class MenuSystem {
 public:
  explicit MenuSystem(MisuseLog& misuse);

  XPLMMenuID pluginsMenu() const { return plugins_; }
  // Null (and misuse) for an empty title or a parent item that does not exist.
  XPLMMenuID create(const char* title, XPLMMenuID parent, int parentItem, XPLMMenuHandler_f handler,
                    void* menuRef);
  // Removes the menu and unhooks it from its parent item; the item itself stays.
  void destroy(XPLMMenuID id);
  // The new item's index, or -1 for an unknown menu.
  int append(XPLMMenuID id, const char* label, void* itemRef);
  void remove(XPLMMenuID id, int index);

  const Menu* find(XPLMMenuID id) const { return menus_.find(id); }

  // Chooses the item at the end of a path of labels that starts in the Plugins menu, e.g.
  // {"Skyweave", "Control & Settings"}. A path element that is the title of the menu being
  // entered is skipped, so {"Plugins", "Skyweave", "Plane Window", "Control & Settings"} names
  // the same item. Throws std::invalid_argument, listing what is there, if no item matches.
  void choose(const std::vector<std::string>& path);

  std::vector<std::string> describe() const;

 private:
  MisuseLog& misuse_;
  HandleTable<Menu> menus_;
  XPLMMenuID plugins_;
};

}  // namespace simhost
