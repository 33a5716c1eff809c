// The sheet layout's lines: laying a line out (whole, or in pieces when it is very long), and
// the bound on how many lines hold their rows and glyphs.

#include "notebook/SheetLayout.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <QTextBlock>
#include <QTextDocument>

namespace devev {

namespace {

// A left or right alignment in the line's own direction, made absolute, as the platform's layout
// aligns a paragraph.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    // Centred and justified text, and an alignment that is absolute already, pass through
    // unchanged.
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        // Just one of the two bits is normally set, so flipping both swaps the sides: left in a
        // right-to-left line becomes right.
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        // Marked absolute, the side is not mirrored a second time by whoever reads the option.
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

} // namespace

// The document's options with the line's own direction and side. Whole lines and pieces both take
// their option from here, so that they wrap and align alike.
QTextOption SheetLayout::lineOption(const QTextBlock &block) const
{
    QTextOption option = document()->defaultTextOption();
    const Qt::LayoutDirection direction = block.textDirection();
    option.setTextDirection(direction);
    option.setAlignment(visualAlignment(direction, option.alignment()));
    return option;
}

// Wraps the line into its own layout and returns its height in 1/64 of a pixel. Neither the stored
// heights nor the line's state is touched: that is left to the caller.
std::int32_t SheetLayout::layOutRows(const QTextBlock &block, QTextLayout &layout) const
{
    const QTextOption option = lineOption(block);
    const double width = wrapWidth();

    // A long line lays out each row anywhere first and again by words only when the row holds a
    // break opportunity (see wrapRows). The line's text as the layout holds it, with an input
    // method's composition in its place.
    QString text = block.text();
    // The clamp keeps the composition inside the text, since inserting past the end of a string
    // would pad it with spaces and shift every break found after it.
    if (!layout.preeditAreaText().isEmpty())
        text.insert(std::clamp<qsizetype>(layout.preeditAreaPosition(), 0, text.size()),
                    layout.preeditAreaText());
    const bool rowByRow = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere
                          && text.size() > rowByRowLength;
    const std::vector<int> breaks = rowByRow ? lineBreaks(text) : std::vector<int>();

    // Its shaped glyphs stay with the line while it is held (see releaseOldest), so that drawing
    // it again and placing the caret in it shape nothing.
    layout.setCacheEnabled(true);
    layout.setTextOption(option);
    layout.beginLayout();
    const double y = wrapRows(layout, option, rowByRow ? &breaks : nullptr, width, spacing_, 0);
    layout.endLayout();
    return toFixed(y);
}

// Gives the line its formats, then its rows. The line's number is read again after formats are
// applied and handed back through the reference. A result of -1 means the block no longer has a
// place among the lines, so callers test for it before they use the number as an index.
std::int32_t SheetLayout::layOutBlock(const QTextBlock &block, int &line)
{
    QTextLayout *layout = block.layout();
    // An input method's composition keeps the formats it set until it is committed.
    if (layout->preeditAreaText().isEmpty()) {
        const QList<QTextLayout::FormatRange> formats = formatsFor(block, line);
        if (layout->formats() != formats) {
            applyFormats(block, *layout, formats);
            line = block.blockNumber();
            if (line < 0 || line >= lineCount())
                return -1;
        }
    }
    return layOutRows(block, *layout);
}

// Returns true when the line's height changed or its block lost its place, so that tops read
// before the call may no longer hold. A line in pieces is asked only for what its very top needs.
bool SheetLayout::ensureLaidOut(const QTextBlock &block, int line)
{
    if (line < 0 || line >= lineCount())
        return false;
    if (usesPieces(block, line))
        return layOutPieces(block, line, 0, 0, 0);
    if (lines_[static_cast<std::size_t>(line)].laidOut)
        return false;
    // Pieces left from an earlier layout go first: hold keeps an entry that exists, and they would
    // stay in it beside the whole layout.
    if (piecesOf(line))
        release(block, line);
    const std::int32_t height = layOutBlock(block, line);
    if (height < 0)
        return true;
    QTextLayout *layout = block.layout();
    noteLaidOut(line, true);
    const bool changed = heights_.height(static_cast<std::size_t>(line)) != height;
    if (changed) {
        // The height is stored before noteSizeChange, which compares the new total with the one
        // last announced.
        heights_.set(static_cast<std::size_t>(line), height);
        updateFrom(line);
        noteSizeChange();
    }
    layout->setPosition(QPointF(left_, lineTop(line)));
    return changed;
}

// Records a fresh layout and keeps the number of held lines bounded. The line just laid out is
// spared when others are let go of, as the caller goes on to use it.
void SheetLayout::noteLaidOut(int line, bool exact)
{
    LineState &state = lines_[static_cast<std::size_t>(line)];
    state.laidOut = true;
    state.exact = exact;
    state.plain = colorsStale_;
    laidOutPlain_ = laidOutPlain_ || colorsStale_;
    // The entry has to exist before it is touched: touch passes over a line that is not held.
    hold(line);
    touch(line);
    if (held_.size() > std::size_t{maxHeldLines})
        releaseOldest(line);
}

SheetLayout::HeldLine *SheetLayout::heldLine(int line)
{
    return const_cast<HeldLine *>(std::as_const(*this).heldLine(line));
}

// held_ is sorted by line and has one entry for a line, so a binary search finds it, and the held
// flag answers a miss without searching. The line must be in range. The pointer lasts only until
// an entry is added to held_ or removed from it.
const SheetLayout::HeldLine *SheetLayout::heldLine(int line) const
{
    if (!lines_[static_cast<std::size_t>(line)].held)
        return nullptr;
    const auto found
        = std::lower_bound(held_.begin(), held_.end(), line,
                           [](const HeldLine &each, int at) { return each.line < at; });
    return found != held_.end() && found->line == line ? &*found : nullptr;
}

// Adds an entry at its sorted place, or leaves the present one with its pieces and last use. A new
// entry counts as the oldest until it is touched.
void SheetLayout::hold(int line)
{
    LineState &state = lines_[static_cast<std::size_t>(line)];
    if (state.held)
        return;
    state.held = true;
    const auto place
        = std::lower_bound(held_.begin(), held_.end(), line,
                           [](const HeldLine &each, int at) { return each.line < at; });
    held_.insert(place, HeldLine{line, 0, nullptr});
}

// The held entry owns the pieces, so the pointer is dead once the line is forgotten or released.
LinePieces *SheetLayout::piecesOf(int line) const
{
    const HeldLine *held = heldLine(line);
    return held ? held->pieces.get() : nullptr;
}

void SheetLayout::touch(int line)
{
    // Only a line that holds a layout is let go of by when it was looked at.
    if (HeldLine *held = heldLine(line))
        held->lastUse = ++useClock_;
}

// Drops the entry and with it any pieces it owns. The block's own layout keeps its rows; release
// empties that too.
void SheetLayout::forget(int line)
{
    LineState &state = lines_[static_cast<std::size_t>(line)];
    state.laidOut = false;
    if (!state.held)
        return;
    state.held = false;
    const auto found
        = std::lower_bound(held_.begin(), held_.end(), line,
                           [](const HeldLine &each, int at) { return each.line < at; });
    if (found != held_.end() && found->line == line)
        held_.erase(found);
}

void SheetLayout::emptyLayout(const QTextBlock &block)
{
    // An empty layout without a glyph cache frees what the last one kept.
    QTextLayout *layout = block.layout();
    layout->setCacheEnabled(false);
    layout->beginLayout();
    layout->endLayout();
}

// Frees rows, glyphs and pieces but leaves the stored height, so the lines below stay where they
// are.
void SheetLayout::release(const QTextBlock &block, int line)
{
    emptyLayout(block);
    forget(line);
}

// Goes down to half the bound at once, so that the next lines laid out do not each cause another
// pass. Were the bound 8, nine held lines would leave eight besides the kept one; four of those
// are dropped and five lines stay held.
void SheetLayout::releaseOldest(int keep)
{
    std::vector<std::pair<std::uint32_t, int>> held;
    held.reserve(held_.size());
    for (const HeldLine &each : held_) {
        if (each.line != keep)
            held.emplace_back(each.lastUse, each.line);
    }
    const std::size_t dropped = held.size() - std::min(held.size(), std::size_t{maxHeldLines / 2});
    // Last use comes first in the pairs, so the least recently used gather at the front. Their
    // order among themselves does not matter, which saves a full sort.
    std::nth_element(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(dropped), held.end());
    for (std::size_t i = 0; i < dropped; ++i) {
        const int line = held[i].second;
        emptyLayout(document()->findBlockByNumber(line));
        LineState &state = lines_[static_cast<std::size_t>(line)];
        state.held = false;
        state.laidOut = false;
    }
    // Let go of together, rather than each moving those after it.
    std::erase_if(held_, [&](const HeldLine &each) {
        return !lines_[static_cast<std::size_t>(each.line)].held;
    });
}

void SheetLayout::moveHeldLines(int first, int removed, int inserted)
{
    const auto byLine = [](const HeldLine &each, int at) { return each.line < at; };
    const auto from = std::lower_bound(held_.begin(), held_.end(), first, byLine);
    const auto to = std::lower_bound(from, held_.end(), first + removed, byLine);
    for (auto each = from; each != to; ++each) {
        LineState &state = lines_[static_cast<std::size_t>(each->line)];
        state.held = false;
        state.laidOut = false;
    }
    const auto below = held_.erase(from, to);
    if (inserted == removed)
        return;
    // All entries below move by the same amount, so held_ stays sorted.
    for (auto each = below; each != held_.end(); ++each)
        each->line += inserted - removed;
}

// Lays the line out on demand, even from const callers. For a line in pieces this is the layout of
// its first piece alone, not of the whole line.
const QTextLayout *SheetLayout::laidOutLine(int line) const
{
    if (line < 0 || line >= lineCount())
        return nullptr;
    auto *self = const_cast<SheetLayout *>(this);
    const QTextBlock block = document()->findBlockByNumber(line);
    self->ensureLaidOut(block, line);
    // Laying out may apply formats, after which the block's number is read anew.
    const int now = block.blockNumber();
    if (now >= 0 && now < lineCount() && usesPieces(block, now)) {
        const LinePieces &pieces = *piecesOf(now);
        self->touch(now);
        QTextLayout *first = pieces.pieces().front().layout.get();
        first->setPosition(QPointF(left_, lineTop(now)));
        return first;
    }
    QTextLayout *layout = block.layout();
    self->touch(now);
    // Layouts keep absolute positions, and lines above may have changed height since this one was
    // placed.
    layout->setPosition(QPointF(left_, lineTop(now)));
    return layout;
}

// Top and bottom are heights in the document. Each line's top is read inside the loop, because a
// line laid out just before may have replaced its estimate and moved the rest. A true result tells
// the caller that the range may now show other lines.
bool SheetLayout::layOutRange(double top, double bottom)
{
    bool changed = false;
    for (QTextBlock block = document()->findBlockByNumber(lineAt(top)); block.isValid();
         block = block.next()) {
        const int line = block.blockNumber();
        const double lineStart = lineTop(line);
        if (lineStart > bottom)
            break;
        // The call stands before the "or", so that a line is laid out even when an earlier one has
        // already changed.
        if (usesPieces(block, line))
            changed = layOutPieces(block, line, top - lineStart, bottom - lineStart, 0) || changed;
        else
            changed = ensureLaidOut(block, line) || changed;
    }
    return changed;
}

// Gives lines their real heights in place of estimates. The bound on held lines still applies:
// earlier lines may lose their rows on the way, but keep their heights.
void SheetLayout::layOutAll()
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int line = block.blockNumber();
        if (usesPieces(block, line))
            layOutPieces(block, line, 0, std::numeric_limits<double>::max(), block.length());
        else
            ensureLaidOut(block, line);
    }
}

int SheetLayout::laidOutCount() const
{
    return static_cast<int>(held_.size());
}

} // namespace devev
