/*
 * Mirrors the editor's document in a string, shadow_, and turns its changes into undo steps. A
 * change is reported in two stages: documentContentsChange takes it into shadow_, then
 * documentContentsChanged narrows it to the smallest difference, has it recorded and emits the
 * notices. Commands, pastes and undo edit the document through a cursor and come back by this same
 * path; the pending fields and replayingHistory_, set around such an edit, tell the handlers how
 * to record it, if at all. setText goes round the path under a QuietChange and sets shadow_
 * itself. Edits arrive this way once follow has connected the signals.
 */
#include "notebook/SheetMirror.h"

#include <algorithm>

#include <QPointer>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace devev {

namespace {

// Marks the U+2028 that stands in the document for a lone "\r" of the sheet: the document would
// otherwise turn a "\r" into a block break, and the sheet's lines would drift from the editor's.
constexpr int carriageReturnProperty = QTextFormat::UserProperty + 1;

const QTextCharFormat &carriageReturnFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat result;
        result.setProperty(carriageReturnProperty, true);
        return result;
    }();
    return format;
}

} // namespace

// Consecutive typing (and deleting) that Undo takes back as one step.
struct SheetMirror::TypingRun
{
    // The run is one replacement: at position, removed stood before the run and inserted stands
    // there now. Undo and redo swap the two, so extend has to keep all three fields in agreement.
    qsizetype position = 0;
    QString removed;
    QString inserted;
    TextRange before;
    TextRange after;

    static std::shared_ptr<TypingRun> of(const SheetText::Change &change, TextRange before,
                                         TextRange after)
    {
        return std::make_shared<TypingRun>(
            TypingRun{change.position, change.removed, change.inserted, before, after});
    }

    // Merges a change that adjoins the run, or returns false with the run untouched, and the
    // caller then starts a new step.
    bool extend(const SheetText::Change &change)
    {
        const qsizetype runEnd = position + inserted.size();
        if (change.removed.isEmpty() && change.position == runEnd) {
            inserted += change.inserted;
            return true;
        }
        // From here on the change has to be a pure deletion: an insertion elsewhere, or a
        // replacement, starts its own step.
        if (!change.inserted.isEmpty())
            return false;
        // Backspace at the run's end. With position 10 and inserted "abc" the run ends at 13;
        // deleting the unit at 12 gives 12 + 1 = 13, and inserted becomes "ab".
        if (change.position + change.removed.size() == runEnd) {
            if (inserted.size() >= change.removed.size()) {
                inserted.chop(change.removed.size());
                return true;
            }
            // Nothing typed is left, so the deletion eats into older text on the left: position 10
            // with removed "x", then "y" deleted at 9, gives position 9 and removed "yx".
            if (inserted.isEmpty()) {
                position = change.position;
                removed.prepend(change.removed);
                return true;
            }
            // The deletion covers both the typed text and text before it, which neither case above
            // can express.
            return false;
        }
        // Forward delete: the text closes up after each one, so the position stays the same and
        // the removed units are appended in order.
        if (inserted.isEmpty() && change.position == position) {
            removed += change.removed;
            return true;
        }
        return false;
    }
};

SheetMirror::QuietChange::QuietChange(SheetMirror &mirror)
    : mirror_(mirror)
{
    // A count, not a flag, so that nested quiet changes stay quiet until the outermost one ends.
    ++mirror_.quietEdits_;
}

SheetMirror::QuietChange::~QuietChange()
{
    --mirror_.quietEdits_;
}

SheetMirror::SheetMirror(QTextEdit &editor)
    : editor_(editor)
{ }

SheetMirror::~SheetMirror() = default;

void SheetMirror::follow()
{
    following_ = true;
    QTextDocument *document = editor_.document();
    // Qt emits contentsChange, with the span, before contentsChanged. The handlers rely on that
    // order: the first fills pendingChange_, the second consumes it.
    connect(document, &QTextDocument::contentsChange, this, &SheetMirror::documentContentsChange);
    connect(document, &QTextDocument::contentsChanged, this, &SheetMirror::documentContentsChanged);
    connect(&editor_, &QTextEdit::cursorPositionChanged, this, &SheetMirror::editorSelectionMoved);
    connect(&editor_, &QTextEdit::selectionChanged, this, &SheetMirror::editorSelectionMoved);
}

// --- The document as the sheet ---------------------------------------------------------------

QString SheetMirror::readDocumentText(int from, int length) const
{
    QTextDocument *document = editor_.document();
    QTextCursor cursor(document);
    cursor.setPosition(from);
    cursor.setPosition(from + length, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // selectedText gives U+2029 for a block break. Each replacement here is one unit for one, so
    // text[i - from] below still matches document position i.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (!text.contains(QChar::LineSeparator))
        return text;
    const int end = from + length;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            if (!piece.charFormat().boolProperty(carriageReturnProperty))
                continue;
            // A fragment may begin before the range or run past it, so it is clipped. For from 10
            // and length 5, a fragment over 8 to 11 is read at 10 and 11, which are text[0] and
            // text[1].
            const int pieceEnd = std::min(piece.position() + piece.length(), end);
            for (int i = std::max(piece.position(), from); i < pieceEnd; ++i) {
                // The unit is tested as well as the format, because text typed beside a marked
                // separator can inherit its mark.
                if (text[i - from] == QChar::LineSeparator)
                    text[i - from] = QLatin1Char('\r');
            }
        }
    }
    return text;
}

QString SheetMirror::readDocumentText() const
{
    // characterCount includes the closing block separator, which is no part of the sheet: an empty
    // document counts 1 and reads as an empty text.
    return readDocumentText(0, editor_.document()->characterCount() - 1);
}

void SheetMirror::insertSheetText(QTextCursor &cursor, const QString &text)
{
    const QTextCharFormat plain;
    qsizetype start = 0;
    // start may equal the size, after a final "\r" or for an empty text; that round inserts
    // nothing and leaves the loop. "a\rb" goes in as "a", a marked separator, then "b".
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\r'), start);
        if (end < 0)
            end = text.size();
        if (end > start)
            cursor.insertText(text.mid(start, end - start), plain);
        if (end == text.size())
            break;
        cursor.insertText(QString(QChar::LineSeparator), carriageReturnFormat());
        start = end + 1;
    }
    // Without this, text inserted later through the cursor would carry the mark of a final
    // separator.
    cursor.setCharFormat(plain);
}

void SheetMirror::replaceInDocument(qsizetype position, qsizetype removedLength,
                                    const QString &inserted)
{
    // A text the document keeps as given reads back as it went in: a long one (another program's
    // change, its undo) need not be read back unit by unit.
    if (keepsAsGiven(inserted))
        knownReplacement_ = KnownReplacement{position, removedLength, inserted};
    QTextCursor cursor(editor_.document());
    // The edit block joins the removal and the insertion, so the document reports them together
    // when the block ends.
    cursor.beginEditBlock();
    cursor.setPosition(static_cast<int>(position));
    cursor.setPosition(static_cast<int>(position + removedLength), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertSheetText(cursor, inserted);
    cursor.endEditBlock();
    // The handlers have run inside endEditBlock by now. Left set, this text could be taken for
    // that of a later change with the same position and lengths.
    knownReplacement_.reset();
}

bool SheetMirror::keepsAsGiven(const QString &text)
{
    // The document turns each of these into a block break, which reads back as "\n"; every other
    // character (a lone "\r" too, by its format) reads back as it went in.
    constexpr char16_t breaks[] = {u'\u2029', u'\uFDD0', u'\uFDD1'};
    return std::none_of(text.begin(), text.end(), [&](QChar unit) {
        return std::find(std::begin(breaks), std::end(breaks), unit.unicode()) != std::end(breaks);
    });
}

const QString *SheetMirror::textInStep() const
{
    if (!following_)
        return nullptr;
    // Tested before the quiet count, since setText holds a QuietChange for as long as this pointer
    // is set.
    if (textBeingSet_)
        return textBeingSet_;
    if (quietEdits_ > 0 || changeUnknown_)
        return nullptr;
    return &shadow_;
}

void SheetMirror::setText(const QString &text)
{
    const bool asGiven = keepsAsGiven(text);
    {
        const QuietChange quiet(*this);
        // The document's layout hears of the new text at the edit block's end, where the document
        // holds exactly this text.
        textBeingSet_ = asGiven ? &text : nullptr;
        // The pointer refers to the caller's string, so it must not outlast this scope, however
        // the scope is left.
        const auto textSet = qScopeGuard([this] { textBeingSet_ = nullptr; });
        QTextCursor cursor(editor_.document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        // The block that remains after the removal keeps its character format, which could
        // otherwise carry over to the new text.
        cursor.setBlockCharFormat(QTextCharFormat());
        insertSheetText(cursor, text);
        cursor.endEditBlock();
    }
    // Reading a long sheet back from the document costs as much as a third of building it.
    shadow_ = asGiven ? text : readDocumentText();
    // Changed everywhere, for an evaluation that has not read it whole.
    unchangedPrefix_ = unchangedSuffix_ = 0;
    // The run's positions count in the text just replaced, so later typing must not extend it.
    typingRun_.reset();
    editor_.setCurrentCharFormat(QTextCharFormat());
    // Selection signals were ignored during the quiet change, so the selection is noted here; the
    // next recorded edit takes it as its selection before.
    lastSelection_ = selectedRange();
}

SheetMirror::Unchanged SheetMirror::takeUnchanged()
{
    const Unchanged unchanged{unchangedPrefix_, unchangedSuffix_};
    // Both counts start at the full length and so overlap until an edit lowers them: two reads
    // with no edit between them give the whole size twice.
    unchangedPrefix_ = unchangedSuffix_ = shadow_.size();
    return unchanged;
}

void SheetMirror::replaceShadow(qsizetype position, qsizetype removed, const QString &inserted)
{
    // Taking the smaller value makes the middle cover several edits. In 10 units, replacing 2 at 3
    // by 4 leaves prefix 3 and suffix 5; removing 1 at 9 of the resulting 12 then leaves prefix 3
    // and suffix 2. The suffix needs the length from before the replacement.
    unchangedPrefix_ = std::min(unchangedPrefix_, position);
    unchangedSuffix_ = std::min(unchangedSuffix_, shadow_.size() - position - removed);
    if (beforeSharedTextChanges && !shadow_.isDetached()
        && QStringView(shadow_).sliced(position, removed) != inserted)
        beforeSharedTextChanges();
    shadow_.replace(position, removed, inserted);
}

SheetMirror::TextRange SheetMirror::selectedRange() const
{
    const QTextCursor cursor = editor_.textCursor();
    // The start is the lower end whichever way the user selected, so the direction is lost. A bare
    // caret has length 0.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void SheetMirror::setSelectedRange(TextRange range)
{
    const qsizetype size = shadow_.size();
    // A range past the text is cut to fit: {8, 5} in a text of 10 selects 8 to 10. The caret lands
    // at the range's end.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, size);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, size);
    QTextCursor cursor = editor_.textCursor();
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    editor_.setTextCursor(cursor);
}

bool SheetMirror::replaceCharacters(TextRange range, const QString &replacement,
                                    TextRange selectionAfter, const QString &actionName)
{
    if (range.location < 0 || range.length < 0 || range.end() > shadow_.size())
        return false;
    typingRun_.reset();
    // recordChange reads both pending fields while replaceInDocument runs, before the selection
    // has been set, so they must be in place first. An empty name would make it record the change
    // as typing. If the replacement equals the old text no step is made, yet the selection still
    // moves.
    pendingActionName_ = actionName;
    pendingSelectionAfter_ = selectionAfter;
    replaceInDocument(range.location, range.length, replacement);
    pendingActionName_.clear();
    pendingSelectionAfter_.reset();
    setSelectedRange(selectionAfter);
    return true;
}

bool SheetMirror::replaceUnrecorded(TextRange range, const QString &replacement,
                                    TextRange selectionAfter)
{
    if (range.location < 0 || range.length < 0 || range.end() > shadow_.size())
        return false;
    typingRun_.reset();
    // The flag for undo and redo serves here too: it skips recordChange but leaves the change
    // notices on.
    replayingHistory_ = true;
    replaceInDocument(range.location, range.length, replacement);
    replayingHistory_ = false;
    setSelectedRange(selectionAfter);
    return true;
}

void SheetMirror::recordReplacement(const SheetText::Change &change, TextRange before,
                                    TextRange after, const QString &actionName)
{
    if (!history_)
        return;
    // The text already holds the change; just the step is added. Ending the run makes the next
    // keystroke start a step of its own.
    typingRun_.reset();
    registerRun(TypingRun::of(change, before, after), actionName);
}

void SheetMirror::pasteText(const QString &text)
{
    // A name that is not empty keeps the paste out of a typing run. It has to stay set until
    // endEditBlock, where the change is recorded.
    pendingActionName_ = QStringLiteral("Paste");
    QTextCursor cursor = editor_.textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertSheetText(cursor, SheetText::readingForm(text));
    cursor.endEditBlock();
    pendingActionName_.clear();
    // textCursor returned a copy, so the editor's own caret moves to the end of the pasted text by
    // this call.
    editor_.setTextCursor(cursor);
    editor_.ensureCursorVisible();
}

// --- Following the document ------------------------------------------------------------------

void SheetMirror::documentContentsChange(int position, int removed, int added)
{
    if (quietEdits_ > 0)
        return;
    // Holds back editorSelectionMoved until the change is recorded; otherwise it could overwrite
    // lastSelection_, which still has to give the selection before the edit.
    editInProgress_ = true;
    // The sheet's text takes the change from the document's own report of it: a keystroke costs
    // the length of what it changed, not that of the sheet.
    const qsizetype documentLength = editor_.document()->characterCount() - 1;
    // A report is applied directly when it is the first one pending, lies within both texts and
    // its lengths add up: a text of 10 with 2 removed and 5 added needs a document of 13. Any
    // other is left to the full comparison in documentContentsChanged.
    if (changeUnknown_ || pendingChange_ || position < 0 || removed < 0 || added < 0
        || position + removed > shadow_.size() || position + added > documentLength
        || shadow_.size() - removed + added != documentLength) {
        changeUnknown_ = true;
        return;
    }
    SheetText::Change change;
    change.position = position;
    // The document has lost this text already, so it comes from shadow_, before replaceShadow
    // overwrites it.
    change.removed = shadow_.mid(position, removed);
    const KnownReplacement *known = knownReplacement_ ? &*knownReplacement_ : nullptr;
    change.inserted = known && known->position == position && known->removed == removed
                              && known->inserted.size() == added
                          ? known->inserted
                          : readDocumentText(position, added);
    replaceShadow(position, removed, change.inserted);
    pendingChange_ = std::move(change);
}

void SheetMirror::documentContentsChanged()
{
    if (quietEdits_ > 0)
        return;
    SheetText::Change change;
    if (changeUnknown_ || !pendingChange_) {
        // A change the document did not report in one piece: the text is read and compared whole.
        QString now = readDocumentText();
        const qsizetype hint = pendingChange_ ? pendingChange_->position : -1;
        // Putting the first piece back lets the comparison find one change covering all the
        // pieces, which undo can then reverse in a single step.
        if (pendingChange_) {
            // The text took that piece already: compare with what it was before.
            replaceShadow(pendingChange_->position, pendingChange_->inserted.size(),
                          pendingChange_->removed);
        }
        change = SheetText::difference(shadow_, now, hint);
        replaceShadow(change.position, change.removed.size(), change.inserted);
    } else {
        // The smallest change within the reported range, which may hold unchanged text (a change
        // of formats beside the edit).
        const SheetText::Change &reported = *pendingChange_;
        change = SheetText::difference(reported.removed, reported.inserted, 0);
        // The difference counts from the start of the reported piece: an insertion at 2 within a
        // report at 20 is at 22 in the sheet.
        change.position += reported.position;
    }
    // Cleared after the last use of reported, which refers into it, and before the notices, whose
    // receivers may edit again.
    pendingChange_.reset();
    changeUnknown_ = false;
    if (change.removed.isEmpty() && change.inserted.isEmpty()) {
        // Formats only (an input method's preedit): no edit of the sheet.
        editInProgress_ = false;
        return;
    }
    if (!replayingHistory_)
        recordChange(change);
    // recordChange needed the old lastSelection_, so it is renewed after that call. The flag drops
    // before the notices so that a receiver moving the caret is heard.
    editInProgress_ = false;
    lastSelection_ = selectedRange();
    emit textEdited();
    emit selectionMoved();
}

void SheetMirror::editorSelectionMoved()
{
    if (editInProgress_ || quietEdits_ > 0)
        return;
    const TextRange now = selectedRange();
    // A caret moved away ends the run; signals that report the place where the run left it do not.
    if (typingRun_ && now != typingRun_->after)
        typingRun_.reset();
    lastSelection_ = now;
    emit selectionMoved();
}

// --- Undo steps ------------------------------------------------------------------------------

void SheetMirror::recordChange(const SheetText::Change &change)
{
    if (!history_)
        return;
    const TextRange after = pendingSelectionAfter_.value_or(selectedRange());
    const bool typing = pendingActionName_.isEmpty();
    // The run grows only while it is still the newest step in the history and the caret is where
    // it left it. extend comes last because it alters the run, which the registered step shares,
    // so that step grows without being registered again.
    if (typing && typingRun_ && history_->topSerial() == typingRunSerial_
        && typingRun_->after == lastSelection_ && typingRun_->extend(change)) {
        typingRun_->after = after;
        return;
    }
    const auto run = TypingRun::of(change, lastSelection_, after);
    const std::uint64_t serial
        = registerRun(run, typing ? QStringLiteral("Typing") : pendingActionName_);
    if (typing) {
        typingRun_ = run;
        typingRunSerial_ = serial;
    } else {
        typingRun_.reset();
    }
}

std::uint64_t SheetMirror::registerRun(const std::shared_ptr<TypingRun> &run, const QString &name)
{
    // The history may outlive the mirror; its steps then do nothing. Callers make sure that
    // history_ is not null.
    QPointer<SheetMirror> self(this);
    UndoHistory::Action action;
    action.name = name;
    // Both actions read the run when they are called, so they see later typing. For "ab" typed
    // over "x" at 4, undo replaces 2 units by "x" and redo replaces 1 unit by "ab".
    action.undo = [self, run] {
        if (self)
            self->applyChange(run->position, run->inserted.size(), run->removed, run->before);
    };
    action.redo = [self, run] {
        if (self)
            self->applyChange(run->position, run->removed.size(), run->inserted, run->after);
    };
    return history_->registerAction(std::move(action));
}

void SheetMirror::applyChange(qsizetype position, qsizetype removedLength, const QString &inserted,
                              TextRange selection)
{
    // A step that no longer fits within the text is dropped without touching the text or the
    // selection.
    if (position < 0 || position + removedLength > shadow_.size())
        return;
    typingRun_.reset();
    // Keeps the replay from being recorded as a new step, while textEdited is still emitted.
    replayingHistory_ = true;
    replaceInDocument(position, removedLength, inserted);
    replayingHistory_ = false;
    setSelectedRange(selection);
    editor_.ensureCursorVisible();
}

} // namespace devev
