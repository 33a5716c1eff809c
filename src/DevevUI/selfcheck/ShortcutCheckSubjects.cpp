// Where the steps meet the features they check: the clipboards, the find bar and the drawer.

#include "app/AppDelegate.h"
#include "drawer/DrawerViews.h"
#include "drawer/PagesController.h"
#include "notebook/FindBar.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "notebook/NotebookTextView.h"
#include "platform/Pasteboard.h"
#include "selfcheck/ShortcutCheck.h"
#include "storage/PageLibrary.h"

namespace devev {

// Does nothing without a notebook or before resultClipboard_ is set; the editor's clipboard has to
// be put back last, because setting the notebook's replaces it.
void ShortcutCheck::installResultClipboard()
{
    if (NotebookController *notebook = app.notebook(); notebook && resultClipboard_) {
        notebook->setPasteboard(resultClipboard_);
        // The notebook hands its clipboard to the editor too; the editor keeps its own.
        installEditorClipboard();
    }
}

std::optional<QString> ShortcutCheck::resultClipboardText() const
{
    return resultClipboard_ ? resultClipboard_->text() : std::nullopt;
}

void ShortcutCheck::installEditorClipboard()
{
    if (NotebookTextView *view = editor(); view && editorClipboard_)
        view->setPasteboard(editorClipboard_);
}

std::optional<QString> ShortcutCheck::editorClipboardText() const
{
    return editorClipboard_ ? editorClipboard_->text() : std::nullopt;
}

// Gives the editor a new system clipboard but keeps editorClipboard_, so editorClipboardText() can
// still read what was copied before. An editor that was never given a check clipboard is left
// alone.
void ShortcutCheck::clearEditorClipboard()
{
    if (NotebookTextView *view = editor(); view && editorClipboard_)
        view->setPasteboard(std::make_shared<platform::SystemPasteboard>());
}

// QWidget::isVisible() is also false while a parent is hidden, so a bar in a hidden window does
// not count as visible.
bool ShortcutCheck::isFindBarVisible() const
{
    FindBar *bar = app.notebook() ? app.notebook()->shell().findBar() : nullptr;
    return bar && bar->isVisible();
}

void ShortcutCheck::hideFindBar()
{
    if (FindBar *bar = app.notebook() ? app.notebook()->shell().findBar() : nullptr)
        bar->dismiss();
}

void ShortcutCheck::deleteSelectedSheet()
{
    if (PagesController *drawer = app.drawer())
        drawer->deleteSelected();
}

// Separate from deleteSelectedSheet(), so a step can look at isUndoBarShown() between the two
// calls.
void ShortcutCheck::finishSheetDeletion()
{
    if (PagesController *drawer = app.drawer())
        drawer->finalizePendingDeletion();
}

// False covers three cases: no drawer, no undo bar yet, or a bar that is hidden.
bool ShortcutCheck::isUndoBarShown() const
{
    PagesController *drawer = app.drawer();
    return drawer && drawer->undoBar() && drawer->undoBar()->isVisible();
}

} // namespace devev
