// The editor's editing commands. Copy, Cut and Paste each offer the operation to the notebook
// first (Copy to its copy of summary rows by value, Paste to the drawer's share-link offer), then
// work on the editor's pasteboard: the system clipboard, or one in memory for the tests and the
// self-check. Undo and Redo walk the notebook's one history.

#include "notebook/NotebookTextView.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"

#include <algorithm>

#include <QScrollBar>
#include <QTextCursor>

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

void NotebookTextView::scrollRangeToVisible(TextRange range)
{
    const qsizetype size = shadow_.size();
    QTextCursor from(document());
    from.setPosition(static_cast<int>(std::clamp<qsizetype>(range.location, 0, size)));
    QTextCursor to(document());
    to.setPosition(static_cast<int>(std::clamp<qsizetype>(range.end(), 0, size)));
    // The end first, then the start, so that a range taller than the view shows its beginning.
    for (const QTextCursor &cursor : {to, from}) {
        const QRect box = cursorRect(cursor);
        QScrollBar *scroller = verticalScrollBar();
        if (box.top() < 0)
            scroller->setValue(scroller->value() + box.top());
        else if (box.bottom() > viewport()->height())
            scroller->setValue(scroller->value() + box.bottom() - viewport()->height());
    }
}

std::optional<bool> NotebookTextView::validateCommand(QStringView id) const
{
    const bool editable = !isReadOnly();
    const bool hasSelection = textCursor().hasSelection();
    if (id == u"undo")
        return editable && history_ && history_->canUndo();
    if (id == u"redo")
        return editable && history_ && history_->canRedo();
    if (id == u"cut")
        return editable && hasSelection;
    if (id == u"copy")
        return hasSelection;
    if (id == u"paste")
        return editable && canPaste();
    if (id == u"selectAll")
        return !shadow_.isEmpty();
    return std::nullopt;
}

void NotebookTextView::performCommand(QStringView id)
{
    if (!validateCommand(id).value_or(false))
        return;
    using Command = void (NotebookTextView::*)();
    const std::pair<QStringView, Command> commands[] = {
        {u"undo", &NotebookTextView::undo},   {u"redo", &NotebookTextView::redo},
        {u"cut", &NotebookTextView::cut},     {u"copy", &NotebookTextView::copy},
        {u"paste", &NotebookTextView::paste}, {u"selectAll", &QTextEdit::selectAll},
    };
    for (const auto &[name, command] : commands) {
        if (id == name) {
            (this->*command)();
            return;
        }
    }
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
