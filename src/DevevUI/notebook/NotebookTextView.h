#pragma once

#include "Engine.h"
#include "commands/ResponderChain.h"
#include "notebook/LineGeometry.h"
#include "notebook/OverlayPointer.h"
#include "notebook/ResultsOverlay.h"
#include "notebook/SheetLayout.h"
#include "notebook/SheetMirror.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointF>
#include <QString>
#include <QTextEdit>

class QMenu;

namespace devev {

class OverlayScroller;

namespace platform {
class Pasteboard;
} // namespace platform

// The notebook's editor. The user types the sheet into it; over its own text its overlay draws a
// line-number gutter, the divider and a results column in which each line's answer stands on the
// baseline of the line's first row.
//
// The document is an exact image of the sheet (the mirror keeps it so and records the undo
// steps). Colours live in the blocks' layouts, never in the document, so colouring changes no
// text and no undo step.
class NotebookTextView : public QTextEdit, public CommandResponder
{
    Q_OBJECT

public:
    using TextRange = SheetMirror::TextRange;

    explicit NotebookTextView(double fontSize = 18, QWidget *parent = nullptr);
    ~NotebookTextView() override;

    // --- The sheet's text ---------------------------------------------------------------------

    // The whole text, exactly as the sheet holds it.
    const QString &text() const { return mirror_.text(); }
    std::shared_ptr<const QString> liveText() const { return mirror_.liveText(); }
    // The span of the text that holds every edit since this was last asked (SheetMirror).
    SheetMirror::Unchanged takeUnchanged() { return mirror_.takeUnchanged(); }
    // Replaces the whole text without an undo step and without the change notice; the caller
    // lays out and recalculates.
    void setText(const QString &text);
    TextRange selectedRange() const { return mirror_.selectedRange(); }
    void setSelectedRange(TextRange range) { mirror_.setSelectedRange(range); }

    // Replaces a range as a command does: one undo step under the name, the change handled as after
    // typing, then the selection. False when the range lies outside the text.
    // Nothing changes while the sheet is read-only.
    bool replaceCharacters(TextRange range, const QString &replacement, TextRange selectionAfter,
                           const QString &actionName)
    {
        return !isReadOnly()
               && mirror_.replaceCharacters(range, replacement, selectionAfter, actionName);
    }
    // One piece of a change recorded whole afterwards, and its record (see SheetMirror): the
    // sheet's own file's text coming in, which a read-only sheet takes too.
    bool replaceUnrecorded(TextRange range, const QString &replacement, TextRange selectionAfter)
    {
        return mirror_.replaceUnrecorded(range, replacement, selectionAfter);
    }
    void recordReplacement(const SheetText::Change &change, TextRange before, TextRange after,
                           const QString &actionName)
    {
        mirror_.recordReplacement(change, before, after, actionName);
    }
    // Inserts in place of the selection as typed input, unless the sheet is read-only.
    void pasteText(const QString &text)
    {
        if (!isReadOnly())
            mirror_.pasteText(text);
    }
    // A read-only sheet is shown, scrolled, selected and copied, never changed. Its caret stays
    // to mark where the keyboard moves and selects from, steady, thin and dim: it is no insertion
    // point. A key that would change the text is refused and reported (editRefused).
    void setSheetReadOnly(bool readOnly);
    static constexpr int caretWidth = 2;
    static constexpr int readOnlyCaretWidth = 1;
    // Scrolls so that the range (of a command's edit) is in view.
    void scrollRangeToVisible(TextRange range);

    // The history typing and commands record into; the notebook owns it.
    void setUndoHistory(UndoHistory *history) { mirror_.setUndoHistory(history); }
    UndoHistory *undoHistory() const { return mirror_.undoHistory(); }

    // Called before an edit changes the text while another holder shares it (SheetMirror).
    void setBeforeSharedTextChanges(std::function<void()> call)
    {
        mirror_.beforeSharedTextChanges = std::move(call);
    }

    // Asked first on Paste with the pasted text; true when it took the text.
    std::function<bool(const QString &)> onPasteText;

    // Whether an input method is composing text in the editor.
    bool hasMarkedText() const;

    // A coloured stretch of one line, in line-relative UTF-16 units.
    using Span = SheetLayout::Span;
    // Fills `spans` (given empty) with a line's spans. Kept, and asked when a line is laid out:
    // it must answer for every line as long as the text stays as it was when it was given.
    using SpansOf = std::function<void(std::int64_t line, std::vector<Span> &spans)>;
    // Colours the listed lines (0-based, in order) from their spans; the other lines' spans are
    // as they were. Only lines whose colours changed are laid out again, when they are next shown.
    void colorLines(const std::vector<std::size_t> &lines, const SpansOf &spansOf);
    // Colours every line.
    void colorAllLines(const SpansOf &spansOf);
    // False when lines lost their colours (a whole new text) and the next colouring should cover
    // every line.
    bool colorsComplete() const { return sheetLayout_->colorsComplete(); }

    // The 0-based line that holds a position of the text, in O(log n).
    std::int64_t lineOfPosition(qsizetype position) const;

    // --- Geometry and overlay -----------------------------------------------------------------

    const LineGeometry &lineGeometry() const { return geometry_; }
    SheetLayout &sheetLayout() const { return *sheetLayout_; }
    ResultsOverlay &overlay() { return overlay_; }
    const ResultsOverlay &overlay() const { return overlay_; }

    void setFontSize(double size);
    void setResultsFraction(std::optional<double> fraction);
    // From a divider drag: clamped like the results width, stored as a fraction of W.
    void setResultsWidth(double width);
    // Sizes the gutter for the lines and wraps the text at the text column's width.
    void layoutContainer();

    // The caret's box for a cursor's position, in viewport coordinates, also in a line laid out in
    // pieces (where the editor's own cursorRect() knows only the line's top).
    QRect caretBox(const QTextCursor &cursor) const;
    QRect caretBox() const { return caretBox(textCursor()); }

    // How far the content is scrolled, and the content coordinates of a point of the viewport.
    double contentOffsetY() const;
    QPointF contentPoint(const QPointF &viewportPoint) const;

    // The callbacks of the answers column and the divider (the overlay's pointer calls them).
    std::function<void(std::int64_t)> onResultClick;
    std::function<void(std::int64_t)> onResultCopy;
    std::function<bool(TextRange)> onCopySelection;
    std::function<void(std::optional<double>)> onDividerMoved;

    // --- Clipboard ----------------------------------------------------------------------------

    // Where Copy and Cut write and Paste reads; the system clipboard unless replaced.
    platform::Pasteboard &pasteboard() const { return *pasteboard_; }
    void setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard);
    // Whether Paste has plain text to insert.
    bool canPaste() const;
    // Called with the context menu before it shows, so that the notebook can add its items.
    std::function<void(QMenu &)> onContextMenu;

    // The Edit menu's commands while the editor has the focus: Undo, Redo, Cut, Copy, Paste and
    // Select All.
    std::optional<bool> validateCommand(QStringView id) const override;
    void performCommand(QStringView id) override;
    // Undo and Redo are named after the step they would take ("Undo Insert Reference").
    QString commandTitle(QStringView id) const override;

    // The thin scroller over the text's right edge.
    OverlayScroller &scroller() const { return *scroller_; }

signals:
    // After every change of the text by the user, an undo or a command.
    void sheetTextChanged();
    // After every change of the selection or caret.
    void sheetSelectionChanged();
    // A key that would have changed the text came while the sheet is read-only; nothing changed.
    void editRefused();

public slots:
    // The editing commands. They stand in for the platform's own, so that the keys, the context
    // menu and the Edit menu all copy, cut and paste the one way, and undo the notebook's history.
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    void showRequestedRect(const QRectF &rect);
    void redrawPiecedCaret();

private:
    // The line at the top of the view and how far down into it the view starts, as a share of
    // its height: what a re-wrap or a new font keeps at the top.
    struct TopLine
    {
        int line = 0;
        double within = 0;
    };
    TopLine topLine() const;
    void scrollToTopLine(TopLine top);

    void configure();
    // The text edit places the caret with its line's own layout, which a line laid out in pieces
    // leaves empty: its requests to show or redraw the caret take the caret's box from the pieces.
    void followCaretRequests();
    static bool movesByRows(const QKeyEvent &event);
    // Up, Down, Home and End (with Shift or not) through or into a line laid out in pieces, moved
    // from its pieces; false for any other key or line, which the text edit moves.
    bool moveByRowsInPieces(const QKeyEvent &event);
    // PageUp and PageDown (with Shift or not) as the text edit moves them, through the pieces of
    // the lines in pieces they meet; false for any other key, or a move that meets none.
    bool movePageInPieces(const QKeyEvent &event);
    // The x the caret keeps for a move up or down: that of the last such move to the pixel.
    double keptRowMoveX(const QTextCursor &cursor) const;
    // Puts the caret (or the selection's end) at a position a move by rows or pages found, keeping
    // the x it aims for on the next such move.
    void placeCaretOfRowMove(QTextCursor cursor, int position, double x,
                             QTextCursor::MoveMode mode);
    // Where the last such move left the caret, and the x it keeps, in fractions of a pixel that
    // the text cursor does not hold.
    std::optional<std::pair<int, double>> rowMoveX_;
    // Copy's work; false when nothing reached the clipboard.
    bool copySelection();
    // The editor's font (from the geometry) on the editor and its document.
    void applyEditorFont();
    // The layout's frame, the gutter and the wrap width for the fonts and the lines.
    void placeColumns();
    void setLayoutFrame();
    // Sizes the gutter for that many lines and wraps the text at the text column's width.
    void layOutFor(std::int64_t lineCount);
    void didChangeText();
    static bool isLineBreakKey(const QKeyEvent &event);
    // Whether the key would change the text of an editable sheet: typing, deleting, a line break,
    // Cut, Paste, or Undo and Redo of the sheet's own steps.
    bool keyWouldEdit(const QKeyEvent &event) const;
    void insertLineBreak();

    LineGeometry geometry_;
    SheetLayout *sheetLayout_ = nullptr; // the document's layout; the document owns it
    ResultsOverlay overlay_;
    OverlayPointer pointer_;
    SheetMirror mirror_;
    std::shared_ptr<platform::Pasteboard> pasteboard_;
    std::unique_ptr<OverlayScroller> scroller_;
};

} // namespace devev
