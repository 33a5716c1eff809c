#pragma once

#include "notebook/SheetText.h"
#include "notebook/UndoHistory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

class QTextCursor;
class QTextEdit;

namespace devev {

// Keeps the editor's document an exact image of the sheet, and records its changes as undo steps.
//
// The document holds one block per line, a "\n" for each block break, a lone "\r" kept as a marked
// line separator, no-break spaces and U+2028 as they are, so positions in the document are
// positions in the sheet. The document's own undo is off: every change is recorded in the
// notebook's UndoHistory, consecutive typing as one step.
class SheetMirror : public QObject
{
    Q_OBJECT

public:
    struct TextRange
    {
        qsizetype location = 0;
        qsizetype length = 0;

        qsizetype end() const { return location + length; }
        bool operator==(const TextRange &) const = default;
    };

    // A change of the document that is no edit of the sheet (formats, margins, a whole new text):
    // nothing is recorded or announced while one lasts.
    class QuietChange
    {
    public:
        explicit QuietChange(SheetMirror &mirror);
        ~QuietChange();
        QuietChange(const QuietChange &) = delete;
        QuietChange &operator=(const QuietChange &) = delete;

    private:
        SheetMirror &mirror_;
    };

    explicit SheetMirror(QTextEdit &editor);
    ~SheetMirror() override;

    // Starts following the document's changes and the editor's selection.
    void follow();

    // The whole text, exactly as the sheet holds it.
    const QString &text() const { return shadow_; }
    // The same text as it will be after later edits too, readable after the mirror is gone (it
    // then keeps its last text).
    std::shared_ptr<const QString> liveText() const { return liveText_; }
    // The text while it is in step with the document, a change reported by the document
    // included (before the document's layout hears of it); null while the document changes
    // quietly or in a way not followed, and before the mirror follows it. While setText gives
    // the document a text it keeps as given, that text: the document's layout reads the new lines
    // from it rather than from a copy of the document's.
    const QString *textInStep() const;
    // Replaces the whole text without an undo step and without the change notice.
    void setText(const QString &text);
    // Whether the text, set whole, is the sheet's text as it is: false when it holds a character
    // the document takes as a line break (U+2029, U+FDD0, U+FDD1), which the sheet then holds as
    // "\n".
    static bool keepsAsGiven(const QString &text);
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);

    // Replaces a range as a command does: one undo step under the name, then the selection. False
    // when the range lies outside the text.
    bool replaceCharacters(TextRange range, const QString &replacement, TextRange selectionAfter,
                           const QString &actionName);
    // Replaces a range as one piece of a change that is recorded whole afterwards (see
    // recordReplacement): no undo step; the change is announced as any other, then the selection.
    // False when the range lies outside the text.
    bool replaceUnrecorded(TextRange range, const QString &replacement, TextRange selectionAfter);
    // Records a change already made in pieces as one undo step under the name: Undo puts back the
    // text and the selection before it, Redo the change and the selection after it.
    void recordReplacement(const SheetText::Change &change, TextRange before, TextRange after,
                           const QString &actionName);
    // Inserts in place of the selection as typed input.
    void pasteText(const QString &text);

    // How much of the text, at its start and at its end, is as it was when this was last asked:
    // what lies between holds every change since (all of it, after the text was set whole).
    struct Unchanged
    {
        qsizetype prefix = 0;
        qsizetype suffix = 0;
    };
    Unchanged takeUnchanged();

    // Called before an edit changes the text while another holder shares its characters (an
    // evaluation still reading them): that holder may let go of them then, so that the edit
    // changes the text in place rather than in a copy of it whole. Not for a change that leaves
    // the text as it was (formats only).
    std::function<void()> beforeSharedTextChanges;

    void setUndoHistory(UndoHistory *history) { history_ = history; }
    UndoHistory *undoHistory() const { return history_; }

signals:
    // The sheet's text changed by the user, an undo or a command; the selection follows.
    void textEdited();
    // The selection or caret moved, after an edit too.
    void selectionMoved();

private:
    struct TypingRun;

    // The document's text in [from, from + length), as the sheet holds it.
    QString readDocumentText(int from, int length) const;
    QString readDocumentText() const;
    void insertSheetText(QTextCursor &cursor, const QString &text);
    // Replaces the range of the document by the sheet's text, as one edit.
    void replaceInDocument(qsizetype position, qsizetype removedLength, const QString &inserted);
    void documentContentsChange(int position, int removed, int added);
    void documentContentsChanged();
    // Replaces units of the sheet's text, noting the span changed.
    void replaceShadow(qsizetype position, qsizetype removed, const QString &inserted);
    void recordChange(const SheetText::Change &change);
    // Registers the run as one undo step under the name; its serial.
    std::uint64_t registerRun(const std::shared_ptr<TypingRun> &run, const QString &name);
    void applyChange(qsizetype position, qsizetype removedLength, const QString &inserted,
                     TextRange selection);
    void editorSelectionMoved();

    QTextEdit &editor_;
    // The text, in an object that outlives the mirror for whoever reads it later (a store that
    // writes it after a pause). Its characters are never shared with a holder that outlives an
    // edit: the edit would copy them whole.
    std::shared_ptr<QString> liveText_ = std::make_shared<QString>();
    QString &shadow_ = *liveText_;
    // The units at the start and at the end of the text unchanged since takeUnchanged.
    qsizetype unchangedPrefix_ = 0;
    qsizetype unchangedSuffix_ = 0;
    // The change the document reported and the text already took, until it is announced.
    std::optional<SheetText::Change> pendingChange_;
    // The replacement this mirror is making, while it makes it: a report of exactly that change
    // takes its text from here rather than reading it back from the document.
    struct KnownReplacement
    {
        qsizetype position = 0;
        qsizetype removed = 0;
        QString inserted;
    };
    std::optional<KnownReplacement> knownReplacement_;
    bool changeUnknown_ = false; // a report that could not be applied: the text is read whole
    // The text setText is giving the document, while it gives it and the document keeps it as
    // given.
    const QString *textBeingSet_ = nullptr;
    TextRange lastSelection_;
    bool following_ = false;
    int quietEdits_ = 0;            // > 0 while the document changes without being an edit
    bool editInProgress_ = false;   // the document changed and the change is not handled yet
    bool replayingHistory_ = false; // an undo or redo is being applied
    std::optional<TextRange> pendingSelectionAfter_;
    QString pendingActionName_;
    UndoHistory *history_ = nullptr;
    std::shared_ptr<TypingRun> typingRun_;
    std::uint64_t typingRunSerial_ = 0;
};

} // namespace devev
