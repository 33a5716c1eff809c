// The editor's Copy, Cut and Paste. Each offers the operation to the notebook first (Copy to its
// copy of summary rows by value, Paste to the drawer's share-link offer), then works on the
// editor's pasteboard: the system clipboard, or one in memory for the tests and the self-check.

#include "notebook/NotebookTextView.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"

namespace devev {

void NotebookTextView::setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard)
{
    if (pasteboard)
        pasteboard_ = std::move(pasteboard);
}

void NotebookTextView::setScheduler(std::shared_ptr<platform::Scheduler> scheduler)
{
    if (scheduler)
        scheduler_ = std::move(scheduler);
}

bool NotebookTextView::canPaste() const
{
    return pasteboard_->text().has_value();
}

void NotebookTextView::copy()
{
    copySelection();
}

bool NotebookTextView::copySelection()
{
    const TextRange range = selectedRange();
    if (onCopySelection && onCopySelection(range))
        return true;
    // The sheet's own characters, so that no-break spaces and the like survive a copy.
    return pasteboard_->writeText(shadow_.mid(range.location, range.length));
}

void NotebookTextView::cut()
{
    // Cut copies exactly what Copy would (a selected "Total" row by its value), then deletes.
    if (isReadOnly())
        return;
    const TextRange range = selectedRange();
    if (range.length == 0)
        return;
    // A selection that could not be copied is not deleted: nothing is lost with the clipboard away.
    if (!copySelection())
        return;
    replaceCharacters(range, QString(), {range.location, 0}, QStringLiteral("Cut"));
    ensureCursorVisible();
}

void NotebookTextView::paste()
{
    if (isReadOnly())
        return;
    const std::optional<QString> pasted = pasteboard_->text();
    if (!pasted)
        return;
    if (onPasteText && onPasteText(*pasted))
        return;
    pasteText(*pasted);
}

void NotebookTextView::undo()
{
    if (history_)
        history_->undo();
}

void NotebookTextView::redo()
{
    if (history_)
        history_->redo();
}

} // namespace devev
