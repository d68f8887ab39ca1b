#pragma once
// The main window's commands as data: every menu item and toolbar button
// with its caption, shortcut, visibility, menu right, target form and mode.
// The main window builds its menus and toolbar from these tables and runs
// the menu-right pass over them.
#include "kit/formregistry.h"

#include <QString>
#include <span>

namespace shell {

enum class Command {
    OpenForm,      // shows the single instance of `form` in `mode`
    Submenu,
    Separator,
    NavigationMap, // hides or shows the navigation map, with the check mark
    LockScreen,    // the login dialog over the main window
    Cascade,
    TileHorizontal,
    TileVertical,
    ArrangeIcons,
    HelpContents,
    HelpSearch,
    Calculator,
    SupportMail,
    WebPortal,
    Exit,
};

struct TopMenu {
    const char *name;
    const char *caption;
    bool shown;
};

struct MenuItem {
    const char *name;    // object name; nullptr for a separator
    const char *caption;
    const char *parent;  // top menu or submenu
    const char *shortcut;
    bool shown;          // the item itself; a hidden parent hides it as well
    const char *right;   // menu right; nullptr: never disabled by rights
    Command command;
    const char *form;    // target form of OpenForm (and of the map and lock items)
    OpenMode mode;
};

struct ToolButton {
    const char *key;     // object name
    const char *caption;
    const char *tooltip;
    const char *right;   // tested at click; nullptr: none
    Command command;
    const char *form;
    OpenMode mode;
};

std::span<const TopMenu> top_menus();
std::span<const MenuItem> menu_items();
std::span<const ToolButton> tool_buttons();

const MenuItem *find_menu_item(const QString &name);

// Whether the menu-right pass enables the item for this right list: its
// target must be registered (a form no one has built yet stays disabled) and
// its right, when it has one, must occur in the list.
bool menu_item_enabled(const MenuItem &item, const QString &rightsList, const FormRegistry &registry);

// A toolbar button whose target form is not registered is disabled; the
// right is tested at click time.
bool tool_button_available(const ToolButton &button, const FormRegistry &registry);

} // namespace shell
