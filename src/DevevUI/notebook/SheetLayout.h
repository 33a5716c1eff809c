#pragma once

#include "Engine.h"
#include "notebook/BlockHeights.h"
#include "notebook/EditorFontCoverage.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractTextDocumentLayout>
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
// Colours are kept per line here, not in the document (so colouring is no edit), and reach a
// line's layout when the line is laid out. A line too long to wrap by words in linear time (a run
// without a break opportunity, such as a long CSV row) is wrapped row by row, each row breaking at
// the same place as a whole word-wrapped layout would.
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

    // --- Colours ----------------------------------------------------------------------------

    // A line's colours; true when they differ from what it had. Lines on screen are redrawn when
    // colouring ends.
    bool setSpans(int line, const std::vector<Span> &spans);
    void finishColoring();
    // False after a change of the document that lost lines' colours (a whole new text): the next
    // colouring should cover every line.
    bool colorsComplete() const { return colorsComplete_; }
    void setColorsComplete() { colorsComplete_ = true; }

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
    // A line's colours in one block of exactly their size, their count first; nothing for a line
    // without colours. A long sheet keeps one of these a line.
    class SpanList
    {
    public:
        SpanList() = default;
        SpanList(const SpanList &other) { assign(other.begin(), other.size()); }
        SpanList(SpanList &&other) noexcept
            : block_(std::exchange(other.block_, nullptr))
        { }
        SpanList &operator=(const SpanList &other)
        {
            if (this != &other)
                assign(other.begin(), other.size());
            return *this;
        }
        SpanList &operator=(SpanList &&other) noexcept
        {
            std::swap(block_, other.block_);
            return *this;
        }
        SpanList &operator=(const std::vector<Span> &spans)
        {
            assign(spans.data(), spans.size());
            return *this;
        }
        ~SpanList() { ::operator delete(block_); }

        std::size_t size() const;
        const Span *begin() const;
        const Span *end() const { return begin() + size(); }
        bool operator==(const std::vector<Span> &spans) const;

    private:
        void assign(const Span *spans, std::size_t count);

        std::uint32_t *block_ = nullptr;
    };
    struct LineState
    {
        std::uint32_t lastUse = 0;
        bool laidOut = false; // its layout holds current rows and colours
        bool held = false;    // its layout holds rows and shaped glyphs, current or not
        bool exact = false;   // its height is known, laid out or not
        SpanList spans;
    };
    struct Estimate
    {
        std::int32_t height = 0;
        bool exact = false;
    };

    double wrapWidth() const;
    void measureFont();
    bool isCell(char16_t unit) const;
    Estimate estimate(QStringView text) const;
    // Re-estimates every line (the width, the font or the frame changed); colours stay.
    void relayoutAll();
    void replaceLines(int first, int removed, int inserted);
    void resync();
    // Lays out the line if it is not; true when its height changed.
    bool ensureLaidOut(const QTextBlock &block, int line);
    void touch(int line);
    // Lets go of the rows and glyphs of the lines looked at longest ago, keeping those of about
    // half the lines a layout may hold.
    void releaseOldest(int keep);
    void release(const QTextBlock &block, LineState &state);
    void forget(LineState &state);
    QList<QTextLayout::FormatRange> formatsFor(const QTextBlock &block, int line) const;
    void applyFormats(const QTextBlock &block, QTextLayout &layout,
                      const QList<QTextLayout::FormatRange> &formats);
    std::int32_t layOutRows(const QTextBlock &block, QTextLayout &layout) const;
    void updateFrom(int line);
    void updateLine(int line);
    void noteSizeChange();

    BlockHeights heights_;
    std::vector<LineState> lines_;
    double left_ = 0;
    double top_ = 0;
    double bottom_ = 0;
    double spacing_ = 0;
    double laidOutWidth_ = -1; // the wrap width the lines were estimated and laid out for
    QFont font_;
    EditorFontCoverage coverage_;
    std::int32_t rowHeight_ = 0;   // one row of the font's own characters, spacing included
    std::int32_t cellAdvance_ = 0; // the advance of each of those characters
    mutable std::vector<std::uint8_t> cells_; // per BMP unit: 0 not asked, 1 a cell, 2 not
    bool colorsComplete_ = false;
    // The lines whose layouts hold rows and glyphs: those looked at last, up to a bound, so that
    // drawing them again shapes nothing and a sheet scrolled from end to end keeps little.
    static constexpr int maxHeldLines = 1024;
    int heldCount_ = 0;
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
