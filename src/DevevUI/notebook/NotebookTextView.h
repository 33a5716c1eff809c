#pragma once

#include "Engine.h"
#include "commands/ResponderChain.h"
#include "notebook/SheetText.h"
#include "notebook/UndoHistory.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QFont>
#include <QRawFont>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

class QMenu;
class QScrollBar;

namespace devev {

namespace platform {
class Pasteboard;
class Scheduler;
} // namespace platform

// The notebook's editor. The user types the sheet into it; over its own text it lays out and draws
// a line-number gutter, the divider and a results column in which each line's answer stands on
// the baseline of the line's first row.
//
// The document is an exact image of the sheet: one block per line, a "\n" for each block break, a
// lone "\r" kept as a marked line separator, no-break spaces and U+2028 as they are, so positions
// in the document are positions in the sheet. Colours live in the blocks' layouts, never in the
// document, so colouring changes no text and no undo step. The document's own undo is off: every
// change is recorded in the notebook's UndoHistory.
//
// Geometry is in content coordinates: x from the viewport's left edge, y from the top of the
// document, in logical pixels. f is the font size, W the viewport width, G the gutter width.
class NotebookTextView : public QTextEdit, public CommandResponder
{
    Q_OBJECT

public:
    struct ResultItem
    {
        QString text; // for an error the full message
        bool isError = false;

        bool operator==(const ResultItem &) const = default;
    };

    // One sheet line, by its first row: numbers and answers stand on that row.
    struct LineMetric
    {
        std::int64_t index = 0;
        QRectF rect; // x = G; the first row's top and height (line spacing included)
        double baseline = 0;
        double textMaxX = 0; // the right end of the text set on the first row
    };

    struct ResultLayout
    {
        QString text;
        QRectF rect;
        QFont font;
    };

    enum class PillFeedback { inserted, copied };

    struct TextRange
    {
        qsizetype location = 0;
        qsizetype length = 0;

        qsizetype end() const { return location + length; }
        bool operator==(const TextRange &) const = default;
    };

    static constexpr double minColumnWidth = 140;
    static constexpr double defaultResultsFraction = 0.372;
    static double feedbackDuration(PillFeedback feedback);

    explicit NotebookTextView(double fontSize = 18, QWidget *parent = nullptr);
    ~NotebookTextView() override;

    // --- The sheet's text ---------------------------------------------------------------------

    // The whole text, exactly as the sheet holds it.
    const QString &text() const { return shadow_; }
    // Replaces the whole text without an undo step and without the change notice; the caller
    // lays out and recalculates.
    void setText(const QString &text);
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);

    // Replaces a range as a command does: one undo step under the name, the change handled as after
    // typing, then the selection. False when the range lies outside the text.
    bool replaceCharacters(TextRange range, const QString &replacement, TextRange selectionAfter,
                           const QString &actionName);
    // Inserts in place of the selection as typed input.
    void pasteText(const QString &text);
    // Scrolls so that the range (of a command's edit) is in view.
    void scrollRangeToVisible(TextRange range);

    // The history typing and commands record into; the notebook owns it.
    void setUndoHistory(UndoHistory *history) { history_ = history; }
    UndoHistory *undoHistory() const { return history_; }

    // Called after every change of the text by the user, an undo or a command.
    std::function<void()> onTextChange;
    // Called after every change of the selection or caret.
    std::function<void()> onSelectionChange;
    // Asked first on Paste with the pasted text; true when it took the text.
    std::function<bool(const QString &)> onPasteText;

    // Whether an input method is composing text in the editor.
    bool hasMarkedText() const;

    // Holds the document's layout while a whole new text goes in and is coloured: the lines are
    // laid out once, when the last hold ends, rather than once for every step.
    void holdLayout();
    void releaseLayout();
    bool isLayoutHeld() const { return layoutHolds_ > 0; }

    // --- Colours ------------------------------------------------------------------------------

    // A coloured stretch of one line, in line-relative UTF-16 units.
    struct Span
    {
        int start = 0;
        int length = 0;
        Role role = Role::text;

        bool operator==(const Span &) const = default;
    };
    // Colours every line from its spans (lines without an entry take the plain colour). Only lines
    // whose colours change are laid out again.
    void setLineColors(const std::vector<std::vector<Span>> &spansByLine);

    // --- Answers and hint ---------------------------------------------------------------------

    const std::map<std::int64_t, ResultItem> &items() const { return items_; }
    void setItems(std::map<std::int64_t, ResultItem> items);
    const QStringList &hint() const { return hint_; }
    void setHint(QStringList hint);

    // --- Geometry -----------------------------------------------------------------------------

    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    const QFont &editorFont() const { return editorFont_; }
    const QFont &smallFont() const { return smallFont_; }
    double digitAdvance() const { return digitAdvance_; }
    double gutterWidth() const { return gutterWidth_; }
    std::int64_t lineCount() const { return lineCount_; }

    const std::optional<double> &resultsFraction() const { return resultsFraction_; }
    void setResultsFraction(std::optional<double> fraction);
    // From a divider drag: clamped like resultsWidth(), stored as a fraction of W.
    void setResultsWidth(double width);

    double viewWidth() const;
    double resultsWidth() const;
    double dividerX() const;
    double resultsLeft() const;
    // The width the text wraps at.
    double textColumnWidth() const;

    void updateGutter();
    void layoutContainer();

    std::vector<LineMetric> lineMetrics() const;
    // The metrics of the lines whose first row reaches into [top, bottom], in line order.
    std::vector<LineMetric> lineMetrics(double top, double bottom) const;
    std::optional<LineMetric> lineMetric(std::int64_t line) const;

    QSizeF measure(const QString &text, const QFont &font) const;
    QString truncate(const QString &text, const QFont &font, double width) const;
    // The text as drawn on one row: every line-breaking character shows as "⏎".
    static QString singleRow(const QString &text);
    ResultLayout resultLayout(const ResultItem &item, const LineMetric &metric) const;
    std::optional<QRectF> resultRect(std::int64_t line) const;
    bool isTruncated(std::int64_t line) const;
    QRectF pillRect(const QRectF &answerRect) const;

    // --- Pointer state the drawing follows ----------------------------------------------------

    const std::optional<std::int64_t> &hoveredLine() const { return hoveredLine_; }
    void setHoveredLine(std::optional<std::int64_t> line);
    bool isDraggingDivider() const { return draggingDivider_; }
    void setDraggingDivider(bool dragging);
    void showPillFeedback(PillFeedback feedback, std::int64_t line);
    const std::optional<std::pair<std::int64_t, PillFeedback>> &pillFeedback() const
    {
        return pillFeedback_;
    }
    std::optional<QColor> pillColor(std::int64_t line) const;

    // The callbacks of the answers column and the divider (the pointer behaviour that calls them
    // comes with the editor's pointer handling).
    std::function<void(std::int64_t)> onResultClick;
    std::function<void(std::int64_t)> onResultCopy;
    std::function<bool(TextRange)> onCopySelection;
    std::function<void(std::optional<double>)> onDividerMoved;

    // --- Pointer: answers act as buttons, the divider as a handle ------------------------------

    static constexpr double dividerReach = 4;
    // Content coordinates of a point of the viewport.
    QPointF contentPoint(const QPointF &viewportPoint) const;
    // Whether a point lies within the view and within reach of the divider.
    bool isNearDivider(const QPointF &point) const;
    // The line whose answer button holds the point; error answers are not buttons.
    std::optional<std::int64_t> resultLine(const QPointF &point) const;
    // An answer's button: a little wider than the answer, the height of its row.
    QRectF resultHitBox(const ResultLayout &layout, const LineMetric &metric) const;
    // Follows the pointer with the hover and the cursor; true when it is on an answer or the
    // divider.
    bool updateHover(const QPointF &point);
    // The tip of an answer's button: its help, after the full answer when it is shown shortened;
    // for an error, the full message.
    static QString tooltip(const ResultItem &item, std::int64_t line, bool shortened);

    // --- Clipboard and delayed feedback -------------------------------------------------------

    // Where Copy and Cut write and Paste reads; the system clipboard unless replaced.
    platform::Pasteboard &pasteboard() const { return *pasteboard_; }
    void setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard);
    // Runs the pill's timer; Qt's timers unless replaced.
    void setScheduler(std::shared_ptr<platform::Scheduler> scheduler);
    // Whether Paste has plain text to insert.
    bool canPaste() const;
    // Called with the context menu before it shows, so that the notebook can add its items.
    std::function<void(QMenu &)> onContextMenu;

    // The Edit menu's commands while the editor has the focus: Undo, Redo, Cut, Copy, Paste and
    // Select All.
    std::optional<bool> validateCommand(QStringView id) const override;
    void performCommand(QStringView id) override;

    // The tip for a point of the content: over an answer's button its tooltip(), over an error
    // shortened with "…" its whole message; empty elsewhere.
    QString tooltipText(const QPointF &contentPoint) const;

    // The thin scroller over the text's right edge, and how long it stays after scrolling rests.
    QScrollBar *overlayScroller() const { return overlayScrollBar_; }
    void setScrollerHideDelay(int milliseconds);

    // Draws the divider, numbers, answers and hint for the part of the content in `dirty`.
    void drawOverlay(QPainter &painter, const QRectF &dirty) const;
    // Asks for the overlay to be drawn again, whole or for one line's row.
    void redrawOverlay();
    void redrawLine(std::int64_t line);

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
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct TypingRun;

    void configure();
    void configurePointer();
    // A press or the second press of a double click; true when the pointer code took it.
    bool pointerPress(QMouseEvent *event, bool doubleClick);
    // Copy's work; false when nothing reached the clipboard.
    bool copySelection();
    void applyBlockSpacing();
    void setRootMargins();
    QString readDocumentText() const;
    void documentContentsChange(int position, int removed, int added);
    void documentContentsChanged();
    void recordChange(const SheetText::Change &change);
    void applyChange(qsizetype position, qsizetype removedLength, const QString &inserted,
                     TextRange selection);
    void insertSheetText(QTextCursor &cursor, const QString &text);
    void didChangeText();
    static bool isLineBreakKey(const QKeyEvent &event);
    void insertLineBreak();
    void selectionMoved();
    void placeOverlayScrollBar();
    void revealScroller();
    double contentOffsetY() const;
    double firstBaselineOffset() const;
    LineMetric metricOf(const QTextBlock &block, double firstBaseline) const;
    void ensureLaidOut() const;
    static QString cacheKey(const QString &text, const QFont &font);
    bool editorFontHas(char32_t codePoint) const;
    void appendFallbackRanges(int position, int length,
                              QList<QTextLayout::FormatRange> &formats) const;
    void drawText(QPainter &painter, double x, double baseline, const QString &text,
                  const QFont &font) const;

    // Geometry state.
    double fontSize_ = 18;
    QFont editorFont_;
    QFont smallFont_;
    double digitAdvance_ = 10;
    double gutterWidth_ = 40;
    std::int64_t lineCount_ = 1;
    std::optional<double> resultsFraction_;
    mutable std::unordered_map<QString, QSizeF> sizeCache_;
    // Which characters of the Basic Multilingual Plane the editor font has: 0 not yet asked,
    // 1 has, 2 lacks.
    QRawFont rawEditorFont_;
    mutable std::vector<std::uint8_t> glyphCoverage_;
    // Shaped texts of the overlay (numbers, answers, hint): drawing them again costs no shaping.
    mutable std::unordered_map<QString, QStaticText> shapedCache_;

    // What is drawn.
    std::map<std::int64_t, ResultItem> items_;
    QStringList hint_;
    std::optional<std::int64_t> hoveredLine_;
    bool draggingDivider_ = false;
    std::optional<std::pair<std::int64_t, PillFeedback>> pillFeedback_;
    std::int64_t feedbackToken_ = 0;
    double dragOffset_ = 0;
    // The press that began this click was an answer's or the divider's: its release is ours too.
    bool pointerOwnsClick_ = false;
    std::shared_ptr<platform::Pasteboard> pasteboard_;
    std::shared_ptr<platform::Scheduler> scheduler_;

    // The text and its history.
    QString shadow_;
    qsizetype changeHint_ = -1;
    TextRange lastSelection_;
    int quietEdits_ = 0;            // > 0 while the document changes without being an edit
    bool editInProgress_ = false;   // the document changed and the change is not handled yet
    bool replayingHistory_ = false; // an undo or redo is being applied
    std::optional<TextRange> pendingSelectionAfter_;
    QString pendingActionName_;
    UndoHistory *history_ = nullptr;
    std::shared_ptr<TypingRun> typingRun_;
    std::uint64_t typingRunSerial_ = 0;

    int layoutHolds_ = 0;
    QSizeF heldPageSize_;

    QScrollBar *overlayScrollBar_ = nullptr;
    QTimer scrollerHideTimer_;
    int scrollerHideDelay_ = 1000;
    // What the last drawing of the whole overlay depended on besides the answers: a change of any
    // of them moves numbers or answers of other lines.
    struct OverlayShape
    {
        std::int64_t lineCount = -1;
        double gutterWidth = -1;
        double documentHeight = -1;
        bool empty = true;

        bool operator==(const OverlayShape &) const = default;
    };
    OverlayShape overlayShape_;
    OverlayShape currentOverlayShape() const;
};

} // namespace devev
