/*
 * Keeps every menu in a handle table, the Plugins menu added first so that it always has a handle.
 * Creating, destroying, appending and removing report bad handles or indices to the misuse log and
 * return null, -1 or nothing. A submenu is linked both ways: it stores its parent, and the
 * parent's item stores its handle. choose walks labels down from the Plugins menu and throws
 * std::invalid_argument when it cannot follow them.
 */
#include "simhost/menus.h"

#include <cstdio>
#include <stdexcept>

namespace simhost {
namespace {

// Puts "/" only between elements: {"A", "B"} gives "A/B".
std::string joinPath(const std::vector<std::string>& path) {
  std::string joined;
  for (const auto& element : path) joined += (joined.empty() ? "" : "/") + element;
  return joined;
}

}  // namespace

// The Plugins menu has no parent, handler or refcon; plugins_ keeps its handle so that destroy can
// refuse it and choose can start from it.
MenuSystem::MenuSystem(MisuseLog& misuse) : misuse_(misuse), menus_(kMenuTag) {
  plugins_ = menus_.add(std::make_unique<Menu>(Menu{"Plugins", nullptr, nullptr, nullptr, {}}));
}

XPLMMenuID MenuSystem::create(const char* title, XPLMMenuID parent, int parentItem,
                              XPLMMenuHandler_f handler, void* menuRef) {
  if (!title || !*title) {
    misuse_.report("XPLMCreateMenu: empty title");
    return nullptr;
  }
  Menu* parentMenu = nullptr;
  if (parent) {
    parentMenu = menus_.find(parent);
    if (!parentMenu) {
      misuse_.report("XPLMCreateMenu: " + handleText("unknown parent menu", parent));
      return nullptr;
    }
    // parentItem must index an existing item: with two items, only 0 and 1 pass.
    if (parentItem < 0 || parentItem >= static_cast<int>(parentMenu->items.size())) {
      misuse_.report("XPLMCreateMenu: parent menu \"" + parentMenu->title + "\" has no item " +
                     std::to_string(parentItem));
      return nullptr;
    }
    // Only reported: the new menu's handle then overwrites the item's link, and the earlier
    // submenu stays in the table.
    if (parentMenu->items[parentItem].submenu)
      misuse_.report("XPLMCreateMenu: item \"" + parentMenu->items[parentItem].label +
                     "\" already has a submenu; replaced");
  }
  XPLMMenuID id = menus_.add(std::make_unique<Menu>(Menu{title, parent, handler, menuRef, {}}));
  if (parentMenu) parentMenu->items[parentItem].submenu = id;
  return id;
}

void MenuSystem::destroy(XPLMMenuID id) {
  const Menu* menu = menus_.find(id);
  // The Plugins menu is refused like an unknown handle, and each report names the handle.
  if (!menu || id == plugins_) {
    misuse_.report("XPLMDestroyMenu: " +
                   handleText(id == plugins_ ? "the Plugins menu" : "unknown menu", id));
    return;
  }
  // Each parent item that points at this menu is unhooked; the items themselves stay.
  if (Menu* parent = menus_.find(menu->parent))
    for (auto& item : parent->items)
      if (item.submenu == id) item.submenu = nullptr;
  menus_.remove(id);
}

int MenuSystem::append(XPLMMenuID id, const char* label, void* itemRef) {
  Menu* menu = menus_.find(id);
  if (!menu) {
    misuse_.report("XPLMAppendMenuItem: " + handleText("unknown menu", id));
    return -1;
  }
  // A null label becomes an empty one; the returned index is the item's position at this moment.
  menu->items.push_back({label ? label : "", itemRef});
  return static_cast<int>(menu->items.size()) - 1;
}

void MenuSystem::remove(XPLMMenuID id, int index) {
  Menu* menu = menus_.find(id);
  if (!menu || index < 0 || index >= static_cast<int>(menu->items.size())) {
    misuse_.report("XPLMRemoveMenuItem: " + handleText("no such item in menu", id));
    return;
  }
  // Each later item moves down one place, so an index handed out earlier for it now names the item
  // after it.
  menu->items.erase(menu->items.begin() + index);
}

void MenuSystem::choose(const std::vector<std::string>& path) {
  const Menu* menu = menus_.find(plugins_);
  std::size_t at = 0;
  // A leading element equal to the Plugins menu's title is skipped.
  if (!path.empty() && path[0] == menu->title) ++at;
  while (at < path.size()) {
    const MenuItem* found = nullptr;
    // When several items share a label, the last one matches.
    for (const auto& item : menu->items)
      if (item.label == path[at]) found = &item;
    if (!found) {
      std::string available;
      for (const auto& item : menu->items)
        available += (available.empty() ? "\"" : ", \"") + item.label + "\"";
      throw std::invalid_argument("no menu item \"" + path[at] + "\" on the way to \"" +
                                  joinPath(path) + "\"; menu \"" + menu->title + "\" has " +
                                  (available.empty() ? "no items" : available));
    }
    // The last element must be a leaf; the handler of the menu holding it gets that menu's refcon
    // and the item's refcon, and a menu without a handler ignores the choice.
    if (++at == path.size()) {
      if (found->submenu)
        throw std::invalid_argument("menu path \"" + joinPath(path) +
                                    "\" names a menu, not an item");
      if (menu->handler) menu->handler(menu->menuRef, found->itemRef);
      return;
    }
    const Menu* submenu = menus_.find(found->submenu);
    if (!submenu)
      throw std::invalid_argument("menu item \"" + found->label + "\" has no submenu (path \"" +
                                  joinPath(path) + "\")");
    menu = submenu;
    // An element equal to the entered submenu's title is skipped unless an item there has the same
    // label. With {"Skyweave", "Skyweave"} and no such item, the second element is skipped and the
    // path ends on a menu.
    if (path[at] == menu->title) {
      bool alsoAnItem = false;
      for (const auto& item : menu->items) alsoAnItem |= item.label == path[at];
      if (!alsoAnItem) ++at;
    }
  }
  // Reached for an empty path, or one whose last element was skipped as a title.
  throw std::invalid_argument("menu path \"" + joinPath(path) + "\" names a menu, not an item");
}

// The Plugins menu gives one line per item; each other menu gives one line with its title and item
// count.
std::vector<std::string> MenuSystem::describe() const {
  std::vector<std::string> lines;
  for (XPLMMenuID id : menus_.handles()) {
    const Menu* menu = menus_.find(id);
    if (id == plugins_) {
      for (const auto& item : menu->items)
        lines.push_back("Plugins menu item \"" + item.label + "\"");
    } else {
      lines.push_back("menu \"" + menu->title + "\" with " + std::to_string(menu->items.size()) +
                      " item(s)");
    }
  }
  return lines;
}

}  // namespace simhost
