// The drawer's context menu for sheets, folders and empty space, and the validation of the drawer's
// items and of its File menu commands.
#include "DrawerHarness.h"
#include "commands/CommandSet.h"
#include "storage/Preferences.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace devev::testing {
namespace {

// The menu's items as texts: "-" for a separator, "Title >" for a submenu, "✓" after a checked
// item and "(off)" after a disabled one.
QStringList itemTexts(const QMenu &menu)
{
    // The marks are appended in a fixed order: submenu, checked, disabled. The expected lists
    // therefore check the order of the items and their state in one comparison.
    QStringList texts;
    for (const QAction *item : menu.actions()) {
        if (item->isSeparator()) {
            texts.append(QStringLiteral("-"));
            continue;
        }
        QString text = item->text();
        if (item->menu())
            text += QStringLiteral(" >");
        if (item->isChecked())
            text += QStringLiteral(" ✓");
        if (!item->isEnabled())
            text += QStringLiteral(" (off)");
        texts.append(text);
    }
    return texts;
}

// Gives the submenu of the first item with this title, or null when no title matches or the
// matching item opens no submenu. Callers that dereference the result rely on the item being
// there.
QMenu *submenu(const QMenu &menu, const QString &title)
{
    for (const QAction *item : menu.actions()) {
        if (item->text() == title)
            return item->menu();
    }
    return nullptr;
}

// Looks only at the menu's own items, not inside submenus. To reach "Teal", pass the "Colour"
// submenu, as the tests below do.
QAction *item(const QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

TEST(PagesMenus, ASheetsMenuOffersItsCommands)
{
    DrawerHarness h;
    const QString work = h.addFolder("Work");
    h.addFolder("Home");
    h.firstSheet("A");
    h.addSheet("B", work);
    // The menu shows this stored value as the checked "Teal" entry.
    h.library().setColor(h.idOf("B"), QStringLiteral("38D9A9"));
    h.reload();
    QMenu menu;
    h.drawer().fillMenu(menu, h.rowOf("B"));
    EXPECT_EQ(
        itemTexts(menu),
        (QStringList{"Pin", "-", "Rename", "Duplicate", "Share Sheet as Link (off)",
                     "Share Sheet as QR Code… (off)", "Colour >", "Move To >", "-", "Delete"}));
    QStringList colours = itemTexts(*submenu(menu, "Colour"));
    EXPECT_EQ(colours, (QStringList{"None", "Lime", "Red", "Orange", "Yellow", "Green", "Teal ✓",
                                    "Blue", "Purple", "Pink", "Grey"}));
    EXPECT_FALSE(submenu(menu, "Colour")->actions().front()->icon().isNull());
    // "No Folder" and the separator before it are offered only for a sheet that is in a folder: B,
    // in Work, gets them and A does not.
    EXPECT_EQ(itemTexts(*submenu(menu, "Move To")),
              (QStringList{"New Folder", "-", "Work ✓", "Home", "-", "No Folder"}));

    // The same QMenu is filled again, so fillMenu() has to drop the earlier items. submenu()
    // returns the first match, and B's old "Colour" menu would otherwise be found in place of A's.
    h.drawer().fillMenu(menu, h.rowOf("A"));
    EXPECT_EQ(itemTexts(*submenu(menu, "Colour")).front(), QStringLiteral("None ✓"));
    EXPECT_EQ(itemTexts(*submenu(menu, "Move To")),
              (QStringList{"New Folder", "-", "Work", "Home"}));
}

TEST(PagesMenus, ItemsActOnTheClickedSheetNotTheOpenOne)
{
    DrawerHarness h;
    const QString work = h.addFolder("Work");
    h.firstSheet("A");
    const QString b = h.addSheet("B");
    QMenu menu;
    h.drawer().fillMenu(menu, h.rowOf("B"));
    // A is the open sheet while the menu was filled for B's row, so a command that used the
    // selection would pin A.
    item(menu, "Pin")->trigger();
    EXPECT_TRUE(h.library().pinnedPages().front().id == b);
    EXPECT_EQ(h.library().selected()->name, QStringLiteral("A"));

    // The menu is refilled before each command, with the row looked up anew, because pinning or
    // moving B can change its row and the titles offered. In pages() B keeps index 1 throughout,
    // which the checks below rely on.
    h.drawer().fillMenu(menu, h.rowOf("B"));
    EXPECT_EQ(itemTexts(menu).front(), QStringLiteral("Unpin"));
    item(*submenu(menu, "Colour"), "Teal")->trigger();
    EXPECT_EQ(h.library().pages()[1].color, QStringLiteral("38D9A9"));
    h.drawer().fillMenu(menu, h.rowOf("B"));
    item(*submenu(menu, "Move To"), "Work")->trigger();
    EXPECT_EQ(h.library().pages()[1].group, work);
    h.drawer().fillMenu(menu, h.rowOf("B"));
    item(*submenu(menu, "Colour"), "None")->trigger();
    // "None" leaves the sheet with no colour at all, not with a colour that stands for none.
    EXPECT_FALSE(h.library().pages()[1].color);
}

TEST(PagesMenus, FolderAndEmptySpaceMenus)
{
    DrawerHarness h;
    const QString work = h.addFolder("Work");
    h.firstSheet("A");
    h.addSheet("B", work);
    QMenu menu;
    h.drawer().fillMenu(menu, h.rowOf("folder:Work"));
    EXPECT_EQ(itemTexts(menu),
              (QStringList{"Rename Folder", "Collapse", "-", "Remove Folder, Keep Sheets"}));
    item(menu, "Collapse")->trigger();
    EXPECT_TRUE(h.library().groups().front().collapsed);
    // The title follows the folder's state at the time of filling, so the menu has to be filled
    // again to show "Expand".
    h.drawer().fillMenu(menu, h.rowOf("folder:Work"));
    EXPECT_EQ(itemTexts(menu)[1], QStringLiteral("Expand"));

    // During a search the folder's row can still be clicked, but its menu has neither "Collapse"
    // nor "Expand".
    h.drawer().searchField()->setText(QStringLiteral("B"));
    h.drawer().fillMenu(menu, h.rowOf("folder:Work"));
    EXPECT_EQ(itemTexts(menu), (QStringList{"Rename Folder", "-", "Remove Folder, Keep Sheets"}));

    // A row of -1, or one past the end such as 99 below, counts as empty space. Turning folders
    // off then takes "New Folder" out of that menu.
    h.drawer().fillMenu(menu, -1);
    EXPECT_EQ(itemTexts(menu),
              (QStringList{"New Sheet", "New Folder", "Open Sheet From Link… (off)"}));
    h.prefs().setFoldersEnabled(false);
    h.drawer().fillMenu(menu, 99);
    EXPECT_EQ(itemTexts(menu), (QStringList{"New Sheet", "Open Sheet From Link… (off)"}));
    h.drawer().fillMenu(menu, h.rowOf("A"));
    EXPECT_FALSE(submenu(menu, "Move To"));
}

TEST(PagesMenus, DeleteIsOffWithOneSheet)
{
    DrawerHarness h;
    h.firstSheet("Only");
    QMenu menu;
    // With a single loose sheet there are no section titles, so row 0 is the sheet itself.
    h.drawer().fillMenu(menu, 0);
    EXPECT_EQ(itemTexts(menu).back(), QStringLiteral("Delete (off)"));
}

TEST(PagesMenus, TheFileMenuCommandsFollowTheDrawersState)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("Only");
    CommandSet commands;
    // The commands are installed once and the same set is queried to the end, so their enabled
    // state has to follow the drawer as sheets are added and folders switched off.
    h.drawer().installCommands(commands);
    EXPECT_TRUE(commands.action(u"newPage")->isEnabled());
    EXPECT_TRUE(commands.action(u"newGroup")->isEnabled());
    EXPECT_TRUE(commands.action(u"renameSelected")->isEnabled());
    EXPECT_TRUE(commands.action(u"duplicateSelected")->isEnabled());
    EXPECT_FALSE(commands.action(u"deleteSelected")->isEnabled()) << "one sheet is left";
    for (const char16_t *sharing : {u"openFromLink", u"shareAsLink", u"shareAsQRCode"})
        EXPECT_FALSE(commands.action(sharing)->isEnabled());

    EXPECT_TRUE(commands.trigger(u"newPage"));
    EXPECT_EQ(h.library().pages().size(), 2u);
    EXPECT_TRUE(commands.action(u"deleteSelected")->isEnabled());
    // Ends any name editing still open after "newPage", so that the next command starts from a
    // settled sheet.
    h.drawer().endEditing(true);
    EXPECT_TRUE(commands.trigger(u"duplicateSelected"));
    EXPECT_EQ(h.library().selected()->name, QStringLiteral("Sheet 2 Copy"));
    // The copy is the selected sheet, so it is the one deleted: three sheets become "Sheet 2" and
    // "Only", with the new sheet listed before the older one.
    EXPECT_TRUE(commands.trigger(u"deleteSelected"));
    EXPECT_EQ(h.pageNames(), (QStringList{"Sheet 2", "Only"}));
    EXPECT_TRUE(h.drawer().isUndoBarShown());

    h.prefs().setFoldersEnabled(false);
    EXPECT_FALSE(commands.action(u"newGroup")->isEnabled());
    // Triggering a disabled command reports false, so a caller can tell that it did not run.
    EXPECT_FALSE(commands.trigger(u"newGroup"));
}

} // namespace
} // namespace devev::testing
