#pragma once

#include "Engine.h"
#include "notebook/BlockHeights.h"
#include "notebook/EditorFontCoverage.h"
#include "notebook/LinePieces.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QList>
#include <QTextLayout>

class QTextBlock;

namespace devev {

// The editor's document layout: stacks the sheet's lines below each other, each word-wrapped at
// the text column's width, with the line spacing below every row, and draws them with their
// colours.
//
// It lays out only what is looked at: the lines on screen, and a line whose place a caret, a click
// or an answer asks for. Every other line stands at a height worked out from its characters,
// exact for a line of the font's own equal-width characters that fits on one row, which is nearly
// every line of a sheet; a line that is laid out later corrects its height. So a sheet of hundreds
// of thousands of lines opens and takes a keystroke without laying out more than the screen, and an
// edit lays out again only the lines it touched.
//
// Colours are not kept here nor in the document (so colouring is no edit): a line's layout asks
// for them when the line is laid out, from the evaluation that coloured the sheet last, and
// colouring lets go of the layouts of the lines whose colours changed. A line too long to wrap by
// words in linear time (a run without a break opportunity, such as a long CSV row) is wrapped row
// by row, each row breaking at the same place as a whole word-wrapped layout would.
//
// A very long line of the font's own characters (a pasted CSV row, a log) is laid out in pieces
// (see LinePieces), so that a key in it lays out again the rows near the key, not the whole line.
// The platform's editor moves the caret by rows and places it with the line's own layout; that
// layout is left empty for such a line and laid out whole only when the caret moves by rows in it
// (see layOutWhole); the caret's place comes from the pieces (see piecedCaretRect).
class SheetLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT

public:
    // A coloured stretch of one line, in line-relative UTF-16 units.
    struct Span
    {
        int start = 0;
        int length = 0;
        Role role = Role::text;

        bool operator==(const Span &) const = default;
    };

    explicit SheetLayout(QTextDocument *document);
    ~SheetLayout() override;

    // The gutter left of the text (where rows start), the room above the first line and below the
    // last, and the spacing below each row. The wrap width is the document's page width less
    // the gutter.
    void setFrame(double left, double top, double bottom, double spacing);
    double left() const { return left_; }
    double spacing() const { return spacing_; }

    // Where the document's text may be read without copying it: the text it holds, each block
    // break as "\n", each other unit as the document has it but for a lone "\r" in place of the
    // document's U+2028 (neither is a cell nor reads its line: no estimate tells them apart);
    // null while its holder is not in step with the document. Lines that change are read from it
    // rather than from a copy of the document's text.
    using TextSource = std::function<const QString *()>;
    void setTextSource(TextSource source) { textSource_ = std::move(source); }

    // --- Colours ----------------------------------------------------------------------------

    // Where a line's colours come from: the spans of the line as the evaluation numbers it.
    using SpansOf = std::function<void(std::int64_t line, std::vector<Span> &spans)>;
    // Colouring: the lines' colours now come from `spansOf`, and these lines' (or every line's)
    // may have changed. Lines on screen are redrawn when colouring ends. Between an edit and the
    // colouring after it, lines are laid out plain and again when it comes.
    void setSpansSource(SpansOf spansOf);
    void recolor(int line);
    void recolorAll();
    void finishColoring();
    // False after a change of the document that lost lines' colours (a whole new text): the next
    // colouring should cover every line.
    bool colorsComplete() const { return colorsComplete_; }
    void setColorsComplete() { colorsComplete_ = true; }
    // The caret in a colour of its own, rather than the platform's, which inverts what it covers.
    void setCaretColor(std::optional<QColor> color) { caretColor_ = std::move(color); }

    // --- Geometry, in content coordinates -----------------------------------------------------

    int lineCount() const { return static_cast<int>(heights_.size()); }
    // The top of a line, laid out or not.
    double lineTop(int line) const;
    // The line that holds the height y (the first above the text, the last below it).
    int lineAt(double y) const;
    // The line's layout, laid out, at its place; null for no such line.
    const QTextLayout *laidOutLine(int line) const;
    // Lays out every line that reaches into [top, bottom]; true when a height changed.
    bool layOutRange(double top, double bottom);
    // The height of the whole text with its margins.
    double contentHeight() const;
    // Lays out every line, as the platform's own layout would have at once.
    void layOutAll();
    // How many lines hold a layout of their own; the rest stand at a worked-out height.
    int laidOutCount() const;

    // --- Lines laid out in pieces --------------------------------------------------------------

    // Lines at least this long are laid out in pieces, unless they hold text written right to left
    // (or marks that set the direction) or in a script broken by a dictionary.
    static constexpr int piecedLength = 32768;
    // The line's pieces when it is laid out in pieces (laying out its first), else null.
    const LinePieces *pieces(int line) const;
    // The caret's box at a position in a line laid out in pieces, laying out the pieces up to it;
    // none for a position in another line.
    std::optional<QRectF> piecedCaretRect(int position) const;
    // Lays out the line's own layout whole, rows as its pieces have them; it holds until the line
    // changes. Any other line is laid out as usual.
    void layOutWhole(int line);

    // --- Caret moves by rows ------------------------------------------------------------------

    enum class RowMove {
        up,
        down,
        rowStart,
        rowEnd,
    };
    struct RowMoveTarget
    {
        int position = 0;
        // The x the caret keeps for its next move up or down; -1 for that of its new place.
        double x = -1;
    };
    // The caret's move by rows from `position` (in the document) as the platform's editor makes
    // it in the lines' own layouts, when it starts in a line laid out in pieces or enters one:
    // such a line's own layout is left empty, and this moves through its pieces instead. `x` is
    // the x the caret keeps from its last move up or down (-1 for none); the editor keeps it
    // whole only to the pixel, so the caret's own x stands for it when it is the same pixel. None
    // for any other move.
    // `exactX`: x is the caret's own to the fraction of a pixel (a move of several rows keeps it).
    std::optional<RowMoveTarget> movedByRows(int position, RowMove move, double x,
                                             bool exactX = false) const;

    struct PageMoveTarget : RowMoveTarget
    {
        // Whether the caret went a whole page: the view then scrolls by a page too.
        bool wholePage = false;
    };
    // The caret's move by a page up or down from `position`, as the platform's editor makes it:
    // row by row while the rows it passes add up to less than `page`, then a row back. It moves
    // through the pieces of the lines in pieces it meets (see movedByRows), so that none of them
    // is laid out whole. None when it meets no such line.
    std::optional<PageMoveTarget> movedByPage(int position, bool down, double x, double page) const;

    // --- QAbstractTextDocumentLayout -----------------------------------------------------------

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int position, int charsRemoved, int charsAdded) override;

private:
    // What every line keeps: a long sheet keeps one a line, so a byte of flags; what only a line
    // holding a layout needs is kept beside, in a HeldLine.
    struct LineState
    {
        bool laidOut : 1 = false;   // its layout holds current rows and colours
        bool held : 1 = false;      // its layout holds rows and shaped glyphs, current or not
        bool exact : 1 = false;     // its height is known, laid out or not
        bool plain : 1 = false;     // laid out without the colours of an edit not yet coloured
        bool pieceable : 1 = false; // laid out in pieces while no input method composes in it
    };
    // A line that holds a layout (see maxHeldLines): when it was looked at last, and its pieces
    // when it is laid out in them. It follows its line when lines above it come or go.
    struct HeldLine
    {
        int line = 0;
        std::uint32_t lastUse = 0;
        std::unique_ptr<LinePieces> pieces;
    };
    struct Estimate
    {
        std::int32_t height = 0;
        bool exact = false;
        bool pieceable = false;
    };

    // Past this length a line is wrapped row by row (see layOutRows).
    static constexpr int rowByRowLength = 1024;

    // Pixels in the 1/64 of a pixel the heights are kept in.
    static std::int32_t toFixed(double pixels);
    double wrapWidth() const;
    void measureFont();
    // What a UTF-16 unit is, as flags: asked, a cell (one of the font's own characters, of its
    // advance), one whose place in a row may depend on text anywhere in the line (see estimate).
    static constexpr std::uint8_t askedUnit = 1;
    static constexpr std::uint8_t cellUnit = 2;
    static constexpr std::uint8_t wholeLineUnit = 4;
    std::uint8_t unitKind(char16_t unit) const;
    Estimate estimate(QStringView text) const;
    // The worked-out height of a line of this length that could not fit on one row whatever its
    // characters; none for a shorter one, whose height depends on them.
    std::optional<std::int32_t> heightByLength(qsizetype length) const;
    // Whether the text holds a character whose place may depend on text anywhere in its line.
    bool readsWholeLineIn(QStringView text) const;
    // The worked-out height of a line a change made within it, known without reading the line
    // when it was to be laid out in pieces and still is; none otherwise.
    std::optional<Estimate> estimateEdited(const QTextBlock &block, int line, int position,
                                           int charsAdded) const;
    // The text of a stretch of a line, read from the document without the rest of the line.
    QString lineStretch(const QTextBlock &block, int from, int to) const;
    // Re-estimates every line (the width, the font or the frame changed); colours stay.
    void relayoutAll();
    // `editAt`: where in the line the change starts, when one line changed.
    // `editAt`: where in the line the change starts, when one line changed; `added`: how many
    // characters it added there.
    void replaceLines(int first, int removed, int inserted, std::optional<int> editAt = {},
                      int added = 0);
    void resync();
    // Lays out the line if it is not; true when its height changed.
    bool ensureLaidOut(const QTextBlock &block, int line);
    // The line holds a layout now (its height known when `exact`), looked at last.
    void noteLaidOut(int line, bool exact);
    void touch(int line);
    // Lets go of the rows and glyphs of the lines looked at longest ago, keeping those of about
    // half the lines a layout may hold.
    void releaseOldest(int keep);
    // The line's own layout lets go of its rows and glyphs; the line holds none (nor pieces).
    void release(const QTextBlock &block, int line);
    static void emptyLayout(const QTextBlock &block);
    void forget(int line);
    // The line as one holding a layout; null for a line that holds none.
    HeldLine *heldLine(int line);
    const HeldLine *heldLine(int line) const;
    // Marks the line as holding a layout.
    void hold(int line);
    // The line's pieces when it holds them, else null.
    LinePieces *piecesOf(int line) const;
    // `removed` lines from `first` on are replaced by `inserted` lines: those replaced hold no
    // layout, and the held lines below move with their lines.
    void moveHeldLines(int first, int removed, int inserted);
    // `withFallback`: with the ranges of letters the font lacks (pieces add their own).
    QList<QTextLayout::FormatRange> formatsFor(const QTextBlock &block, int line,
                                               bool withFallback = true) const;
    void applyFormats(const QTextBlock &block, QTextLayout &layout,
                      const QList<QTextLayout::FormatRange> &formats);
    std::int32_t layOutRows(const QTextBlock &block, QTextLayout &layout) const;
    // Lays out the line's own layout whole, with its colours.
    std::int32_t layOutBlock(const QTextBlock &block, int &line);
    // Pieces: whether the line is laid out in them; lays them out to reach `bottom` (from the
    // line's top) and the position `through`, and those in [top, bottom] with stale colours again;
    // true when the line's height changed.
    bool usesPieces(const QTextBlock &block, int line) const;
    LinePieces::Setup pieceSetup(const QTextBlock &block) const;
    // The options a line is laid out with: its direction, and its alignment made absolute.
    QTextOption lineOption(const QTextBlock &block) const;
    bool layOutPieces(const QTextBlock &block, int line, double top, double bottom, int through);
    std::int32_t piecedHeight(const QTextBlock &block, const LinePieces &pieces) const;
    // A row of a line: of its own layout (piece -1) or of one of its pieces.
    struct RowRef
    {
        int line = 0;
        int piece = -1;
        int row = 0;
    };
    std::optional<RowRef> rowAt(int line, int inLine);
    std::optional<RowRef> rowBefore(const RowRef &row);
    std::optional<RowRef> rowAfter(const RowRef &row);
    std::optional<RowRef> firstRowOf(int line);
    std::optional<RowRef> lastRowOf(int line);
    const QTextLayout &rowLayout(const RowRef &row) const;
    // Where the row's layout's positions start in its line.
    int rowShift(const RowRef &row) const;
    bool isLastRow(const RowRef &row) const;
    // The position in the line nearest to x in the row, as in the line's own layout.
    int cursorAt(const RowRef &row, double x) const;
    // The top of the caret's row at a position, as the platform's editor places the caret.
    double caretRowTop(int position) const;
    // Draws the caret at a position of the layout, as the layout would, in the caret's colour.
    void drawCaret(QPainter *painter, const QTextLayout &layout, const QPointF &origin,
                   int position, int width) const;
    void drawPieces(QPainter *painter, const PaintContext &context, const QTextBlock &block,
                    int line, const QRectF &clip, int cursorWidth);
    int hitPieces(const QTextBlock &block, int line, const QPointF &point) const;
    void updateFrom(int line);
    void updateLine(int line);
    void updateLines(int first, int last);
    void noteSizeChange();

    BlockHeights heights_;
    std::vector<LineState> lines_;
    double left_ = 0;
    double top_ = 0;
    double bottom_ = 0;
    double spacing_ = 0;
    double laidOutWidth_ = -1; // the wrap width the lines were estimated and laid out for
    QFont font_;
    // What the font was measured with, besides the font.
    struct Measure
    {
        double spacing = 0;
        bool designMetrics = false;
    };
    std::optional<Measure> measured_;
    EditorFontCoverage coverage_;
    std::int32_t rowHeight_ = 0;   // one row of the font's own characters, spacing included
    std::int32_t cellAdvance_ = 0; // the advance of each of those characters
    mutable std::vector<std::uint8_t> units_; // per BMP unit: its kind, 0 for not asked
    bool colorsComplete_ = false;
    std::optional<QColor> caretColor_;
    SpansOf spansOf_;
    TextSource textSource_;
    // An edit changed lines since the last colouring: the source numbers lines otherwise.
    bool colorsStale_ = false;
    bool laidOutPlain_ = false;       // some line was laid out while the colours were stale
    mutable std::vector<Span> spans_; // room for one line's spans
    // The lines whose layouts hold rows and glyphs: those looked at last, up to a bound, so that
    // drawing them again shapes nothing and a sheet scrolled from end to end keeps little.
    static constexpr int maxHeldLines = 1024;
    std::vector<HeldLine> held_; // in the order of their lines
    std::uint32_t useClock_ = 0;
    // Colouring that reached laid-out lines, for one update when it ends.
    int recoloredFirst_ = -1;
    int recoloredLast_ = -1;
    double lastContentHeight_ = -1;
    // Setting a layout's formats is reported to the document as a change of its line; while it is
    // passed on to this layout, that report is not an edit.
    bool applyingFormats_ = false;
    std::optional<std::pair<int, int>> formatsBlock_;
};

} // namespace devev
