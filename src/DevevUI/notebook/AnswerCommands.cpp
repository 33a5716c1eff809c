// The notebook's commands on the sheet's text and its answers: a click on an answer inserts a
// reference to its line, Alt+click copies it, Copy takes summary rows by value, "Copy All Results"
// copies the sheet with its answers, lines move up and down, "line" is typed for a reference and
// the editor's font grows and shrinks. Text changes go through the editor as one named undo step.

#include "notebook/AnswerCommands.h"

#include "Engine.h"
#include "notebook/AnswerCopy.h"
#include "notebook/LineEdits.h"
#include "notebook/SheetResults.h"
#include "notebook/StatusLine.h"
#include "platform/Beep.h"
#include "platform/EngineText.h"
#include "platform/Pasteboard.h"
#include "storage/Preferences.h"

#include <QAction>
#include <QMenu>

namespace devev {

using platform::utf16View;

// The editor, results, preferences and status line are kept by reference and must outlive this
// object.
AnswerCommands::AnswerCommands(NotebookTextView &editor, const SheetResults &results,
                               Preferences &prefs, StatusLine &status)
    : beep(platform::systemBeep)
    , editor_(editor)
    , results_(results)
    , prefs_(prefs)
    , status_(status)
    , pasteboard_(std::make_shared<platform::SystemPasteboard>())
{
    // The editor gets the same pasteboard, so its own copies and these commands write to one
    // place.
    editor_.setPasteboard(pasteboard_);
}

AnswerCommands::~AnswerCommands() = default;

void AnswerCommands::setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard)
{
    // A null pasteboard is ignored, which lets the other methods use pasteboard_ without checking
    // it.
    if (!pasteboard)
        return;
    pasteboard_ = std::move(pasteboard);
    editor_.setPasteboard(pasteboard_);
}

void AnswerCommands::confirm(const QString &text)
{
    status_.showConfirmation(text);
}

bool AnswerCommands::copy(const QString &text, const QString &confirmation)
{
    // The confirmation waits for the write to succeed, so the status line never announces a copy
    // that failed.
    if (!pasteboard_->writeText(text)) {
        beep();
        return false;
    }
    confirm(confirmation);
    return true;
}

bool AnswerCommands::applyEdit(NotebookTextView::TextRange range, const QString &replacement,
                               NotebookTextView::TextRange selectionAfter,
                               const QString &actionName)
{
    // An edit the editor would refuse from the keyboard is refused here too.
    if (editor_.isReadOnly() || editor_.hasMarkedText())
        return false;
    return editor_.replaceCharacters(range, replacement, selectionAfter, actionName);
}

void AnswerCommands::insertReference(std::int64_t line)
{
    // The range is checked before the cast, since a negative line would turn into a huge index. A
    // line without a value is ignored silently.
    if (line < 0 || line >= static_cast<std::int64_t>(results_.lineCount())
        || !results_.outcome(static_cast<std::size_t>(line)).isValue())
        return;
    const QString &text = editor_.text();
    const NotebookTextView::TextRange selection = editor_.selectedRange();
    // Positions on both sides count UTF-16 units, so the conversions change only the types and no
    // offset is recalculated.
    const ReferenceInsertion::Edit edit = ReferenceInsertion::edit(
        utf16View(text),
        {static_cast<std::size_t>(selection.location), static_cast<std::size_t>(selection.length)},
        static_cast<std::size_t>(line));
    const QString replacement = QString::fromStdU16String(edit.replacement);
    const NotebookTextView::TextRange range{static_cast<qsizetype>(edit.range.location),
                                            static_cast<qsizetype>(edit.range.length)};
    const NotebookTextView::TextRange after{static_cast<qsizetype>(edit.selectionAfter.location),
                                            static_cast<qsizetype>(edit.selectionAfter.length)};
    // A refused edit leaves focus and scroll position as they were.
    if (!applyEdit(range, replacement, after, QStringLiteral("Insert Reference")))
        return;
    editor_.setFocus();
    // After the edit the inserted text starts at the old location but has its own length: 6 units
    // put in place of 3 at 10 now span 10 to 16.
    editor_.scrollRangeToVisible({range.location, replacement.size()});
}

void AnswerCommands::copyResult(std::int64_t line)
{
    // The one line's answer, as copyableAnswer() would take it from every shown answer.
    const auto shown = results_.shownAnswer(line);
    if (!shown)
        return;
    // A map holding just this line lets copyableAnswer() apply its error test here as well,
    // without collecting every displayed answer.
    const auto answer
        = answercopy::copyableAnswer({{line, SheetResults::displayedText(*shown)}}, line);
    if (answer)
        copy(*answer, QStringLiteral("Copied ") + *answer);
}

bool AnswerCommands::copySummaryValue(NotebookTextView::TextRange range)
{
    const auto selection
        = answercopy::selectionWithSummaryValues(editor_.text(), range, results_.displayed());
    // False comes back without a beep, both when no summary row was replaced and when the write
    // failed, because the caller can still copy the plain selection.
    if (!selection || !pasteboard_->writeText(selection->text))
        return false;
    confirm(selection->status);
    return true;
}

std::optional<QString> AnswerCommands::allResultsText() const
{
    // Line numbers come from counting the text's lines and may run past the results, so the upper
    // bound is checked before the lookup. They start at 0 and need no lower check.
    const auto isValueLine = [this](std::int64_t line) {
        return line < static_cast<std::int64_t>(results_.lineCount())
               && results_.outcome(static_cast<std::size_t>(line)).isValue();
    };
    return answercopy::allResultsText(editor_.text(), isValueLine, results_.displayed());
}

// Looks for a value whose answer does not start with U+26A0, the test copyableAnswer() also makes,
// and stops at the first hit.
bool AnswerCommands::hasResultsToCopy() const
{
    for (std::size_t line = 0; line < results_.lineCount(); ++line) {
        const auto &answer = results_.answer(line);
        if (results_.outcome(line).isValue() && answer && !answer->text.startsWith(QChar(0x26A0)))
            return true;
    }
    return false;
}

void AnswerCommands::copyAllResults()
{
    // With no answer to copy, the clipboard keeps what it held.
    const auto text = allResultsText();
    if (text)
        copy(*text, QStringLiteral("Copied All Results"));
}

void AnswerCommands::moveLines(bool up)
{
    const auto edit = lineedits::moveLines(editor_.text(), editor_.selectedRange(), up);
    // Nothing to move means no edit, and so no empty undo step.
    if (!edit)
        return;
    applyEdit(edit->range, edit->replacement, edit->selectionAfter,
              up ? QStringLiteral("Move Line Up") : QStringLiteral("Move Line Down"));
    editor_.ensureCursorVisible();
}

void AnswerCommands::insertLineReference()
{
    // This always yields an edit, unlike moveLines(); applyEdit() may still refuse it in a
    // read-only editor or during composition.
    const auto edit = lineedits::lineReference(editor_.text(), editor_.selectedRange());
    applyEdit(edit.range, edit.replacement, edit.selectionAfter,
              QStringLiteral("Insert Line Reference"));
    editor_.ensureCursorVisible();
}

void AnswerCommands::biggerFont()
{
    // Only the preference is written; the editor is not touched from here.
    prefs_.setFontSize(prefs_.fontSize() + 1);
}

void AnswerCommands::smallerFont()
{
    prefs_.setFontSize(prefs_.fontSize() - 1);
}

void AnswerCommands::resetFont()
{
    prefs_.setFontSize(Preferences::defaultFontSize);
}

void AnswerCommands::extendContextMenu(QMenu &menu)
{
    QAction *copyItem = nullptr;
    // One pass finds the first Copy item and also notices an earlier call on the same menu, which
    // would otherwise insert the item again.
    for (QAction *item : menu.actions()) {
        if (item->objectName() == QLatin1String("copyAllResults"))
            return;
        if (!copyItem && item->objectName() == QLatin1String("edit-copy"))
            copyItem = item;
    }
    // This object owns the action. insertAction() does not take ownership, so the action outlives
    // each menu it is put in.
    if (!copyAllResultsItem_) {
        // Made once: menus come and go, the item stays. Unlike the Edit menu's it shows no key.
        copyAllResultsItem_ = new QAction(QStringLiteral("Copy All Results"), this);
        copyAllResultsItem_->setObjectName(QStringLiteral("copyAllResults"));
        connect(copyAllResultsItem_, &QAction::triggered, this, [this] { copyAllResults(); });
    }
    QAction *item = copyAllResultsItem_;
    // Worked out on each call, because the answers may have changed since the item was last shown.
    item->setEnabled(hasResultsToCopy());
    const QList<QAction *> items = menu.actions();
    const qsizetype copyAt = items.indexOf(copyItem);
    // With Copy at index 2 of 5 the item goes before index 3. A null position appends it, which
    // covers Copy being last and Copy being absent; in the latter case copyAt is -1 and would
    // otherwise point to the front.
    QAction *before = copyItem && copyAt + 1 < items.size() ? items[copyAt + 1] : nullptr;
    menu.insertAction(before, item);
}

} // namespace devev
