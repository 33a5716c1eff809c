#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace devev {

// Every user command of the main window, once: its menu, title, key equivalents and the object
// that answers it. The main menu, the context menus, Help's shortcut list, tooltips and the
// self-check all read this table.

enum class CommandMenu { application, file, edit, view, window, help };

// Who answers a command: the application, the drawer, the notebook, or whichever widget has the
// focus (the standard editing and window commands).
enum class CommandTarget { application, drawer, notebook, focus };

struct CommandRow
{
    CommandMenu menu;
    QString id;    // the command's name ("newPage", "copyAllResults")
    QString title; // the menu title; "…" is the single ellipsis character
    // Key equivalents as menus write them ("⌘N", "⇧⌘Z"); the first is the one a menu shows, the
    // others stay active without being shown ("⌘=" beside "⌘+").
    QList<QString> keys;
    CommandTarget target;
    bool separatorBefore = false;
};

struct MenuTitles
{
    QString about;
    QString hide;
    QString quit;
    QString help;
    QString checkUpdates;
};

// Titles made from the application's name: "About DEVEV", "Hide DEVEV", "Quit DEVEV", "DEVEV Help".
const MenuTitles &menuTitles();

// The menus in menu-bar order, each with its title ("DEVEV", "File", "Edit", …).
const QList<std::pair<CommandMenu, QString>> &commandMenus();

// Every command in menu order.
const QList<CommandRow> &commandTable();

// The row of a command; nullptr for an unknown name.
const CommandRow *commandRow(QStringView id);

} // namespace devev
