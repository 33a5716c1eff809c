/*
 * Holds the fixed data behind the menus: the commands with their titles, keys and targets, the
 * titles that contain the application's name, and the menus in order. Each set is built on the
 * first call of its accessor and then shared by reference. Building the command table calls
 * menuTitles, so that set is ready before the rows that use it.
 */
#include "commands/CommandTable.h"

#include "info/DevevInfo.h"

namespace devev {
namespace {

QString appName()
{
    return QString::fromUtf8(DevevInfo::appName);
}

// The id is what other code looks a command up by, so changing one here breaks those lookups
// without a compile error. The title is display text and can change freely.
QList<CommandRow> makeTable()
{
    using M = CommandMenu;
    using T = CommandTarget;
    const MenuTitles &titles = menuTitles();
    // Leaves out the separator flag for most rows. Settings passes true and gets a separator
    // before it, while Check for Updates takes the default of false.
    const auto row = [](M menu, const char16_t *id, QString title, QList<QString> keys, T target,
                        bool separatorBefore = false) {
        return CommandRow{menu,   QString::fromUtf16(id), std::move(title), std::move(keys),
                          target, separatorBefore};
    };
    // Titles and keys contain characters outside ASCII, such as the ellipsis and the modifier
    // symbols, hence the UTF-16 literals.
    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    // The keys are a list because a command may have several or none: biggerFont has two, ⌘+ and
    // ⌘=, and performZoom has an empty list. CommandSet turns each into a shortcut in the order
    // given here.
    return {
        row(M::application, u"showAbout", titles.about, {}, T::application),
        row(M::application, u"checkForUpdates", titles.checkUpdates, {}, T::application),
        row(M::application, u"showSettings", s(u"Settings…"), {s(u"⌘,")}, T::application, true),
        row(M::application, u"hide", titles.hide, {s(u"⌘H")}, T::application, true),
        row(M::application, u"hideOtherApplications", s(u"Hide Others"), {s(u"⌥⌘H")},
            T::application),
        row(M::application, u"unhideAllApplications", s(u"Show All"), {}, T::application),
        row(M::application, u"terminate", titles.quit, {s(u"⌘Q")}, T::application, true),

        row(M::file, u"newPage", s(u"New Sheet"), {s(u"⌘N")}, T::drawer),
        row(M::file, u"newGroup", s(u"New Folder"), {s(u"⇧⌘N")}, T::drawer),
        row(M::file, u"openFromLink", s(u"Open Sheet From Link…"), {s(u"⌘O")}, T::drawer),
        row(M::file, u"searchDrawer", s(u"Search the Drawer"), {s(u"⌥⌘F")}, T::application, true),
        row(M::file, u"renameSelected", s(u"Rename Sheet"), {}, T::drawer),
        row(M::file, u"duplicateSelected", s(u"Duplicate Sheet"), {s(u"⌘D")}, T::drawer),
        row(M::file, u"shareAsLink", s(u"Share Sheet as Link"), {}, T::drawer, true),
        row(M::file, u"shareAsQRCode", s(u"Share Sheet as QR Code…"), {}, T::drawer),
        row(M::file, u"deleteSelected", s(u"Delete Sheet"), {}, T::drawer, true),

        row(M::edit, u"undo", s(u"Undo"), {s(u"⌘Z")}, T::focus),
        row(M::edit, u"redo", s(u"Redo"), {s(u"⇧⌘Z")}, T::focus),
        row(M::edit, u"cut", s(u"Cut"), {s(u"⌘X")}, T::focus, true),
        row(M::edit, u"copy", s(u"Copy"), {s(u"⌘C")}, T::focus),
        row(M::edit, u"paste", s(u"Paste"), {s(u"⌘V")}, T::focus),
        row(M::edit, u"selectAll", s(u"Select All"), {s(u"⌘A")}, T::focus),
        row(M::edit, u"copyAllResults", s(u"Copy All Results"), {s(u"⇧⌘C")}, T::notebook),
        row(M::edit, u"moveLineUp", s(u"Move Line Up"), {s(u"⌥⌘↑")}, T::notebook, true),
        row(M::edit, u"moveLineDown", s(u"Move Line Down"), {s(u"⌥⌘↓")}, T::notebook),
        row(M::edit, u"insertLineReference", s(u"Insert Line Reference"), {s(u"⌘J")}, T::notebook),
        row(M::edit, u"performFindPanelAction", s(u"Find…"), {s(u"⌘F")}, T::notebook, true),

        row(M::view, u"biggerFont", s(u"Bigger"), {s(u"⌘+"), s(u"⌘=")}, T::notebook),
        row(M::view, u"smallerFont", s(u"Smaller"), {s(u"⌘-")}, T::notebook),
        row(M::view, u"resetFont", s(u"Actual Size"), {s(u"⌘0")}, T::notebook),
        row(M::view, u"refreshRates", s(u"Refresh Rates"), {s(u"⌘R")}, T::notebook, true),
        row(M::view, u"toggleDrawer", s(u"Close the Drawer"), {s(u"⌃⌘S")}, T::notebook, true),

        row(M::window, u"performMiniaturize", s(u"Minimize"), {s(u"⌘M")}, T::focus),
        row(M::window, u"performZoom", s(u"Zoom"), {}, T::focus),
        row(M::window, u"performClose", s(u"Close"), {s(u"⌘W")}, T::focus),

        row(M::help, u"showHelp", titles.help, {s(u"⌘?")}, T::application),
    };
}

} // namespace

const MenuTitles &menuTitles()
{
    // The values are matched to the fields by position and are all strings, so swapping two of
    // them still compiles but puts the wrong title on a command.
    static const MenuTitles titles{
        QStringLiteral("About ") + appName(), QStringLiteral("Hide ") + appName(),
        QStringLiteral("Quit ") + appName(), appName() + QStringLiteral(" Help"),
        QString::fromUtf16(u"Check for Updates…")};
    return titles;
}

const QList<std::pair<CommandMenu, QString>> &commandMenus()
{
    // A list of pairs and not a map, so the menus keep the order written here.
    static const QList<std::pair<CommandMenu, QString>> menus{
        {CommandMenu::application, appName()},
        {CommandMenu::file, QStringLiteral("File")},
        {CommandMenu::edit, QStringLiteral("Edit")},
        {CommandMenu::view, QStringLiteral("View")},
        {CommandMenu::window, QStringLiteral("Window")},
        {CommandMenu::help, QStringLiteral("Help")},
    };
    return menus;
}

const QList<CommandRow> &commandTable()
{
    // Never changed after it is built, so references and row pointers into it stay valid while the
    // program runs.
    static const QList<CommandRow> table = makeTable();
    return table;
}

// Searches from the top and compares ids exactly, including case. The result points into the
// shared table, so the caller must not delete it; an unknown id gives nullptr, which has to be
// checked.
const CommandRow *commandRow(QStringView id)
{
    for (const CommandRow &row : commandTable()) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace devev
