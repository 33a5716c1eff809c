// The editor's editing commands. Copy, Cut and Paste each offer the operation to the notebook
// first (Copy to its copy of summary rows by value, Paste to the drawer's share-link offer), then
// work on the editor's pasteboard: the system clipboard, or one in memory for the tests and the
// self-check. Undo and Redo walk the notebook's one history. The keys, drops and the context menu
// reach the same commands.

#include "notebook/NotebookTextView.h"
#include "platform/Pasteboard.h"

#include <algorithm>
#include <iterator>

#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>

namespace devev {

void NotebookTextView::setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard)
{
    if (pasteboard)
        pasteboard_ = std::move(pasteboard);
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
    return pasteboard_->writeText(text().mid(range.location, range.length));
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
    const qsizetype size = text().size();
    QTextCursor from(document());
    from.setPosition(static_cast<int>(std::clamp<qsizetype>(range.location, 0, size)));
    QTextCursor to(document());
    to.setPosition(static_cast<int>(std::clamp<qsizetype>(range.end(), 0, size)));
    // The end first, then the start, so that a range taller than the view shows its beginning.
    for (const QTextCursor &cursor : {to, from}) {
        const QRect box = caretBox(cursor);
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
        return editable && undoHistory() && undoHistory()->canUndo();
    if (id == u"redo")
        return editable && undoHistory() && undoHistory()->canRedo();
    if (id == u"cut")
        return editable && hasSelection;
    if (id == u"copy")
        return hasSelection;
    if (id == u"paste")
        return editable && canPaste();
    if (id == u"selectAll")
        return !text().isEmpty();
    return std::nullopt;
}

QString NotebookTextView::commandTitle(QStringView id) const
{
    const UndoHistory *history = undoHistory();
    if (history == nullptr)
        return {};
    if (id == u"undo")
        return history->undoMenuTitle();
    if (id == u"redo")
        return history->redoMenuTitle();
    return {};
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
    if (UndoHistory *history = undoHistory())
        history->undo();
}

void NotebookTextView::redo()
{
    if (UndoHistory *history = undoHistory())
        history->redo();
}

// --- Keys, drops and the context menu ------------------------------------------------------

void NotebookTextView::keyPressEvent(QKeyEvent *event)
{
    // Taken here, so that it reaches nothing behind the editor either.
    if (isReadOnly() && keyWouldEdit(*event)) {
        event->accept();
        emit editRefused();
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        undo();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        redo();
        event->accept();
        return;
    }
    if (isLineBreakKey(*event) && !isReadOnly()) {
        insertLineBreak();
        event->accept();
        return;
    }
    if (moveByRowsInPieces(*event) || movePageInPieces(*event)) {
        event->accept();
        return;
    }
    // The editor moves the caret by rows with the line's own layout; the current line is laid out
    // whole should it be in pieces.
    if (movesByRows(*event))
        sheetLayout_->layOutWhole(textCursor().blockNumber());
    using Command = void (NotebookTextView::*)();
    const std::pair<QKeySequence::StandardKey, Command> editing[] = {
        {QKeySequence::Copy, &NotebookTextView::copy},
        {QKeySequence::Cut, &NotebookTextView::cut},
        {QKeySequence::Paste, &NotebookTextView::paste},
    };
    for (const auto &[key, command] : editing) {
        if (event->matches(key)) {
            (this->*command)();
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

bool NotebookTextView::movesByRows(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool NotebookTextView::moveByRowsInPieces(const QKeyEvent &event)
{
    if (!(textInteractionFlags() & Qt::TextSelectableByKeyboard))
        return false;
    using Move = SheetLayout::RowMove;
    struct RowKey
    {
        QKeySequence::StandardKey key;
        Move move;
        QTextCursor::MoveMode mode;
    };
    static const RowKey keys[] = {
        {QKeySequence::MoveToPreviousLine, Move::up, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToNextLine, Move::down, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToStartOfLine, Move::rowStart, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToEndOfLine, Move::rowEnd, QTextCursor::MoveAnchor},
        {QKeySequence::SelectPreviousLine, Move::up, QTextCursor::KeepAnchor},
        {QKeySequence::SelectNextLine, Move::down, QTextCursor::KeepAnchor},
        {QKeySequence::SelectStartOfLine, Move::rowStart, QTextCursor::KeepAnchor},
        {QKeySequence::SelectEndOfLine, Move::rowEnd, QTextCursor::KeepAnchor},
    };
    for (const RowKey &each : keys) {
        if (!event.matches(each.key))
            continue;
        QTextCursor cursor = textCursor();
        const auto target
            = sheetLayout_->movedByRows(cursor.position(), each.move, keptRowMoveX(cursor));
        if (!target)
            return false;
        placeCaretOfRowMove(cursor, target->position, target->x, each.mode);
        return true;
    }
    return false;
}

double NotebookTextView::keptRowMoveX(const QTextCursor &cursor) const
{
    if (rowMoveX_ && rowMoveX_->first == cursor.position()
        && static_cast<int>(rowMoveX_->second) == cursor.verticalMovementX())
        return rowMoveX_->second;
    return cursor.verticalMovementX();
}

void NotebookTextView::placeCaretOfRowMove(QTextCursor cursor, int position, double x,
                                           QTextCursor::MoveMode mode)
{
    cursor.setPosition(position, mode);
    cursor.setVerticalMovementX(static_cast<int>(x));
    rowMoveX_ = std::make_pair(position, x);
    setTextCursor(cursor);
}

bool NotebookTextView::movePageInPieces(const QKeyEvent &event)
{
    struct PageKey
    {
        QKeySequence::StandardKey key;
        bool down;
        QTextCursor::MoveMode mode;
    };
    static const PageKey keys[] = {
        {QKeySequence::MoveToPreviousPage, false, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToNextPage, true, QTextCursor::MoveAnchor},
        {QKeySequence::SelectPreviousPage, false, QTextCursor::KeepAnchor},
        {QKeySequence::SelectNextPage, true, QTextCursor::KeepAnchor},
    };
    const Qt::TextInteractionFlags flags = textInteractionFlags();
    for (const PageKey &each : keys) {
        if (!event.matches(each.key))
            continue;
        const bool allowed = each.mode == QTextCursor::KeepAnchor
                                 ? flags.testFlag(Qt::TextSelectableByKeyboard)
                                 : (flags & (Qt::TextSelectableByKeyboard | Qt::TextEditable)) != 0;
        if (!allowed)
            return false;
        QTextCursor cursor = textCursor();
        const auto target = sheetLayout_->movedByPage(cursor.position(), each.down,
                                                      keptRowMoveX(cursor), viewport()->height());
        if (!target)
            return false;
        if (target->wholePage)
            verticalScrollBar()->triggerAction(each.down ? QAbstractSlider::SliderPageStepAdd
                                                         : QAbstractSlider::SliderPageStepSub);
        placeCaretOfRowMove(cursor, target->position, target->x, each.mode);
        return true;
    }
    return false;
}

QVariant NotebookTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        if (const auto box = sheetLayout_->piecedCaretRect(textCursor().position()))
            return box->translated(0, -contentOffsetY()).translated(viewport()->pos());
    }
    return QTextEdit::inputMethodQuery(query);
}

bool NotebookTextView::keyWouldEdit(const QKeyEvent &event) const
{
    const UndoHistory *history = undoHistory();
    // The drawer's deletion is the window's step, not the sheet's: it is undone whatever the
    // sheet takes.
    if (event.matches(QKeySequence::Undo))
        return history && history->canUndo() && !history->undoTarget();
    if (event.matches(QKeySequence::Redo))
        return history && history->canRedo() && !history->redoTarget();
    static constexpr QKeySequence::StandardKey edits[] = {
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator,
    };
    if (std::any_of(std::begin(edits), std::end(edits),
                    [&](QKeySequence::StandardKey key) { return event.matches(key); }))
        return true;
    if (isLineBreakKey(event))
        return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if ((event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete)
        && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier)
        return true;
    // Typed text, as the platform's editor takes it: Ctrl (with or without Shift) makes a
    // shortcut of a letter, AltGr does not.
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse || first.isHighSurrogate()
           || first == QLatin1Char('\t');
}

bool NotebookTextView::isLineBreakKey(const QKeyEvent &event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers commandModifiers
        = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(event.modifiers() & commandModifiers);
}

void NotebookTextView::insertLineBreak()
{
    // The text edit's own Return clears the format of an empty line instead of breaking it, and
    // Shift+Return would insert U+2028, which the sheet reads as no line end at all. Every line
    // break of the sheet is a "\n".
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NotebookTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    const QString pasted = source->text();
    if (onPasteText && onPasteText(pasted))
        return;
    pasteText(pasted);
}

QMimeData *NotebookTextView::createMimeDataFromSelection() const
{
    // The sheet's own characters, so that no-break spaces and the like survive a copy.
    const TextRange range = selectedRange();
    auto *data = new QMimeData;
    data->setText(text().mid(range.location, range.length));
    return data;
}

void NotebookTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    // The standard items speak to the document's own history (which is off) and to the platform's
    // clipboard; they take the editor's commands instead.
    const bool hasSelection = textCursor().hasSelection();
    const struct
    {
        const char *name;
        void (NotebookTextView::*command)();
        bool enabled;
    } rewired[] = {
        {"edit-undo", &NotebookTextView::undo, undoHistory() && undoHistory()->canUndo()},
        {"edit-redo", &NotebookTextView::redo, undoHistory() && undoHistory()->canRedo()},
        {"edit-cut", &NotebookTextView::cut, hasSelection && !isReadOnly()},
        {"edit-copy", &NotebookTextView::copy, hasSelection},
        {"edit-paste", &NotebookTextView::paste, !isReadOnly() && canPaste()},
    };
    for (QAction *action : menu->actions()) {
        for (const auto &item : rewired) {
            if (action->objectName() != QLatin1String(item.name))
                continue;
            action->disconnect();
            action->setEnabled(item.enabled);
            connect(action, &QAction::triggered, this, item.command);
        }
    }
    if (onContextMenu)
        onContextMenu(*menu);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace devev
