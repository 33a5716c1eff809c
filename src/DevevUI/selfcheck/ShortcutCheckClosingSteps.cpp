// The steps after the About window's: the in-window About button, duplicating and deleting a sheet
// in the drawer, and the main menu's items.

#include "about/AboutWindowController.h"
#include "app/AppDelegate.h"
#include "app/AuxiliaryWindows.h"
#include "chrome/HelpButton.h"
#include "commands/CommandSet.h"
#include "commands/KeyEquivalent.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "notebook/NotebookTextView.h"
#include "selfcheck/ShortcutCheck.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QMenuBar>

namespace devev {
namespace {

using Verdict = std::optional<QString>;

// The selected sheet of the library, by its identifier.
std::optional<PageLibrary::Page> selectedPage(const PageLibrary *library)
{
    if (!library || !library->selectedID())
        return std::nullopt;
    // The page is returned by value, so a verdict can go on reading it if the library's list
    // changes. A selected identifier that matches no page gives the same empty result as no
    // selection at all.
    for (const PageLibrary::Page &page : library->pages()) {
        if (page.id == *library->selectedID())
            return page;
    }
    return std::nullopt;
}

// Whether any item has the title and, when given, the key equivalent as the menus bind it.
bool has(const QList<QAction *> &items, const QString &title,
         const std::optional<QString> &equivalent = std::nullopt)
{
    // An item with the right title but another shortcut doesn't end the search, because a later
    // item may still match both.
    return std::any_of(items.begin(), items.end(), [&](const QAction *item) {
        if (item->text() != title)
            return false;
        // The equivalent goes through keys::sequence before the comparison, so a string such as
        // "⇧⌘N" is matched in the form an action holds. Without an equivalent the title alone
        // decides.
        return !equivalent || item->shortcut() == keys::sequence(*equivalent);
    });
}

} // namespace

// Each step holds a title, an action and a verdict, where an empty verdict means success and a
// text says what was found instead. The steps depend on their order: duplicating leaves the copy
// selected, the next step deletes and restores it, and the one after deletes it for good. The
// lambdas capture the local helpers by value because the stored steps outlive this call.
void ShortcutCheck::addClosingSteps()
{
    const auto about = [this]() -> AboutWindowController * {
        // Looked up anew on each call, so a window created by an earlier action is found.
        return app.auxiliaryWindows() ? app.auxiliaryWindows()->about() : nullptr;
    };
    const auto aboutVisible = [about] {
        AboutWindowController *c = about();
        // A controller or window that doesn't exist yet counts as not visible.
        return c && c->window() && c->window()->isVisible();
    };
    // The name of the sheet step 50 duplicates, read by the steps after it.
    const auto duplicated = std::make_shared<std::optional<QString>>();

    steps.push_back({QStringLiteral("clicking the in-window About icon opens the About window"),
                     [this] {
                         mainWindowToFront();
                         QWidget *window = app.window();
                         // Both layouts are brought up to date first, since the click below is
                         // aimed at the button's current geometry and a stale position would miss
                         // it.
                         if (QLayout *layout = window->layout())
                             layout->activate();
                         app.notebook()->shell().relayout();
                         QWidget *button = app.notebook()->shell().aboutButton();
                         // The click is posted to the window, not to the button, so the button's
                         // centre has to be translated into window coordinates.
                         synthetic::postClick(window,
                                              button->mapTo(window, button->rect().center()));
                     },
                     [aboutVisible]() -> Verdict {
                         if (aboutVisible())
                             return std::nullopt;
                         return QStringLiteral("About not shown");
                     }});
    steps.push_back({QStringLiteral("close About and refocus the notebook"),
                     [this, about] {
                         if (AboutWindowController *c = about(); c && c->window())
                             c->window()->close();
                         mainWindowToFront();
                         focusEditor();
                     },
                     [this, aboutVisible]() -> Verdict {
                         // About is tested first, so that a window that failed to close is
                         // reported as such and not as a lost focus.
                         if (aboutVisible())
                             return QStringLiteral("About still visible");
                         if (QApplication::activeWindow() != app.window())
                             return QStringLiteral("main window isn't key");
                         return std::nullopt;
                     }});
    steps.push_back(
        {QStringLiteral("⌘D Duplicate Sheet"),
         [this, duplicated] {
             mainWindowToFront();
             focusEditor();
             PageLibrary *library = app.library();
             // The copy is removed for good at the end, not put in the Trash.
             library->setDiscard(
                 [](const platform::Folder &folder, const QString &name) { folder.remove(name); });
             // The notes are told of the new text explicitly before ⌘D is pressed, so that they
             // hold "7 * 6" when the sheet is duplicated.
             setText(QStringLiteral("7 * 6"));
             app.notebook()->notes().textDidChange(editor()->text());
             // The name must be read before the key press: afterwards the selected sheet should be
             // the copy.
             if (const auto page = selectedPage(library))
                 *duplicated = page->name;
             press({QStringLiteral("d"), synthetic::command, 2});
         },
         [this, duplicated]() -> Verdict {
             const auto page = selectedPage(app.library());
             if (!*duplicated || !page)
                 return QStringLiteral("no sheet");
             // A sheet named "Notes" has to leave "Notes Copy" selected, with the original's text
             // in the editor.
             if (page->name == **duplicated + QStringLiteral(" Copy")
                 && editor()->text() == QLatin1String("7 * 6"))
                 return std::nullopt;
             return QStringLiteral("selected %1, text %2").arg(page->name, quotedText());
         }});
    steps.push_back({QStringLiteral("Delete Sheet shows the Undo bar, ⌘Z brings the sheet back"),
                     [this] {
                         deleteSelectedSheet();
                         // The undo is pressed after a short delay, and the editor takes the focus
                         // first so that ⌘Z arrives there.
                         after(0.15, [this] {
                             focusEditor();
                             press({QStringLiteral("z"), synthetic::command, 6});
                         });
                     },
                     [this, duplicated]() -> Verdict {
                         if (!*duplicated)
                             return QStringLiteral("no sheet");
                         const auto page = selectedPage(app.library());
                         const bool pending = app.library()->pendingDeletion().has_value();
                         // The copy must be selected again, with no deletion pending and the Undo
                         // bar gone.
                         if (page && page->name == **duplicated + QStringLiteral(" Copy")
                             && !pending && !isUndoBarShown())
                             return std::nullopt;
                         return QStringLiteral("selected %1, pending %2")
                             .arg(page ? page->name : QStringLiteral("nil"),
                                  pending ? QStringLiteral("true") : QStringLiteral("false"));
                     }});
    steps.push_back({QStringLiteral("delete the copy again and finish it"),
                     [this] {
                         // This acts on the selection, so it needs the previous step to have
                         // brought the copy back. Finishing the deletion at once ends the time in
                         // which it could be undone.
                         deleteSelectedSheet();
                         finishSheetDeletion();
                     },
                     [this, duplicated]() -> Verdict {
                         // value_or keeps this from reading an empty optional when no name was
                         // recorded.
                         const QString copyName
                             = duplicated->value_or(QString()) + QStringLiteral(" Copy");
                         const PageLibrary *library = app.library();
                         // The whole list is searched, not just the selection, because the
                         // selection says nothing about whether the copy is still in the library.
                         const bool copyLeft = std::any_of(
                             library->pages().begin(), library->pages().end(),
                             [&](const PageLibrary::Page &page) { return page.name == copyName; });
                         if (!library->pendingDeletion() && !copyLeft)
                             return std::nullopt;
                         return QStringLiteral("copy still there");
                     }});
    // There is no action here: the step only inspects the menus as they stand.
    steps.push_back({QStringLiteral("menu items present: Hide Others ⌥⌘H, Show All, Zoom, About"),
                     nullptr, [this]() -> Verdict { return checkMenu(); }});
}

// The items are checked in two groups so that the verdict tells which part of the menus is wrong.
// Within a group the first mismatch ends the evaluation, and the verdict doesn't name the item.
std::optional<QString> ShortcutCheck::checkMenu() const
{
    const QList<QAction *> all = items(app.menuBar());
    const auto title = [](const char16_t *text) { return QString::fromUtf16(text); };
    // The last term is a negative one: an item titled exactly "Notebook" makes the check fail.
    const bool applicationItems
        = has(all, title(u"Hide Others"), title(u"⌥⌘H")) && has(all, title(u"Show All"))
          && has(all, title(u"Zoom")) && has(all, title(u"About DEVEV"))
          && has(all, title(u"Quit DEVEV"), title(u"⌘Q")) && !has(all, title(u"Notebook"));
    if (!applicationItems)
        return QStringLiteral("missing item");
    // The drawer's item is titled by what it would do, so either "Close the Drawer" or "Open the
    // Drawer" is accepted, both with ⌃⌘S. "Pin" must be absent. Titles are compared exactly:
    // "Check for Updates…" ends in the single ellipsis character, and three full stops wouldn't
    // match.
    const bool drawerItems
        = has(all, title(u"New Folder"), title(u"⇧⌘N"))
          && has(all, title(u"New Sheet"), title(u"⌘N"))
          && has(all, title(u"Search the Drawer"), title(u"⌥⌘F"))
          && (has(all, title(u"Close the Drawer"), title(u"⌃⌘S"))
              || has(all, title(u"Open the Drawer"), title(u"⌃⌘S")))
          && !has(all, title(u"Pin")) && has(all, title(u"Copy All Results"), title(u"⇧⌘C"))
          && has(all, title(u"Check for Updates…"))
          && has(all, title(u"Duplicate Sheet"), title(u"⌘D")) && has(all, title(u"Delete Sheet"))
          && has(all, title(u"Open Sheet From Link…"), title(u"⌘O"))
          && has(all, title(u"Share Sheet as Link")) && has(all, title(u"Share Sheet as QR Code…"));
    if (!drawerItems)
        return QStringLiteral("missing Drawer or Copy All Results item");
    return std::nullopt;
}

} // namespace devev
