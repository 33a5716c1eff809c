#pragma once

#include "notebook/SheetText.h"
#include "notebook/UndoHistory.h"

#include <cstdint>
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
    // Inserts in place of the selection as typed input.
    void pasteText(const QString &text);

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
    void documentContentsChange(int position, int removed, int added);
    void documentContentsChanged();
    void recordChange(const SheetText::Change &change);
    void applyChange(qsizetype position, qsizetype removedLength, const QString &inserted,
                     TextRange selection);
    void editorSelectionMoved();

    QTextEdit &editor_;
    QString shadow_;
    // The change the document reported and the text already took, until it is announced.
    std::optional<SheetText::Change> pendingChange_;
    bool changeUnknown_ = false; // a report that could not be applied: the text is read whole
    TextRange lastSelection_;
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
