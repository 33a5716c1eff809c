// The sheet layout's very long lines, laid out in pieces (see LinePieces): which lines, their
// heights, drawing them, hitting them and placing the caret in them.

#include "notebook/SheetLayout.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>

namespace devev {

// The line must be in range. The answer can change during layOutPieces, which gives up on pieces
// for some lines, so callers ask again after it before they use piecesOf.
bool SheetLayout::usesPieces(const QTextBlock &block, int line) const
{
    // An input method's composition lives in the line's own layout: the line is laid out whole
    // while it lasts.
    return lines_[static_cast<std::size_t>(line)].pieceable
           && block.layout()->preeditAreaText().isEmpty();
}

LinePieces::Setup SheetLayout::pieceSetup(const QTextBlock &block) const
{
    LinePieces::Setup setup;
    setup.font = font_;
    setup.option = lineOption(block);
    setup.width = wrapWidth();
    setup.spacing = spacing_;
    const double advance = std::max<double>(1, cellAdvance_) / 64.0;
    // A width of 700 pixels and a cell of 512/64, or 8, pixels give 88 characters rounded up, and
    // one more makes 89. The least advance of 1 avoids dividing by zero, and the cap keeps the
    // number within an int.
    setup.rowCharacters = static_cast<int>(std::min(1e6, std::ceil(setup.width / advance))) + 1;
    // The function holds this layout's pointer, so a setup must not outlive the layout.
    setup.textFormats = [this](QStringView text, QList<QTextLayout::FormatRange> &formats) {
        coverage_.appendFallbackRanges(text, formats);
    };
    return setup;
}

// The height in 1/64 of a pixel: exact once the pieces are complete, otherwise the laid-out part
// plus an estimate of the rest. With 700 pixels of room and 8-pixel cells, a rest of 1000
// characters adds 12 rows.
std::int32_t SheetLayout::piecedHeight(const QTextBlock &block, const LinePieces &pieces) const
{
    const std::int32_t laidOut = toFixed(pieces.laidOutHeight());
    if (pieces.complete())
        return laidOut;
    // The rest of the line stands at a worked-out height until its pieces are laid out: that of
    // its length, unless it could fit on one row.
    const int length = block.length() - 1;
    if (const std::optional<std::int32_t> rest = heightByLength(length - pieces.laidOutEnd()))
        return laidOut + *rest;
    // Reached when the rest is empty or could fit on one row; the estimate is then one row.
    return laidOut + estimate(lineStretch(block, pieces.laidOutEnd(), length)).height;
}

// Lays out pieces from the line's start until they cover both the height bottom and the position
// through. Top and bottom are measured from the line's top, through from its first character.
// Returns whether the line's height changed.
bool SheetLayout::layOutPieces(const QTextBlock &block, int line, double top, double bottom,
                               int through)
{
    // The entry must exist first, or heldLine would give null.
    hold(line);
    std::unique_ptr<LinePieces> &slot = heldLine(line)->pieces;
    if (!slot)
        slot = std::make_unique<LinePieces>();
    // The pieces live on the heap, so this reference stays good when entries in held_ move, as
    // they may in noteLaidOut.
    LinePieces &pieces = *slot;
    const bool extend = !pieces.covers(bottom, through);
    if (!extend && !pieces.colorsStaleIn(top, bottom)) {
        touch(line);
        return false;
    }
    const QString text = block.text();
    const LinePieces::Setup setup = pieceSetup(block);
    // The formats are worked out for the whole line once and kept with its pieces, rather than at
    // each extension.
    if (!pieces.lineFormats)
        pieces.lineFormats = formatsFor(block, line, false);
    pieces.recolor(text, setup, *pieces.lineFormats, top, bottom);
    if (!pieces.extend(text, setup, *pieces.lineFormats, bottom, through)) {
        // Rows that do not end where pieces should: the line is laid out whole.
        lines_[static_cast<std::size_t>(line)].pieceable = false;
        // This destroys the pieces, so neither they nor the slot may be used from here on. As the
        // line is no longer pieceable, ensureLaidOut takes the whole-line way instead of coming
        // back here.
        release(block, line);
        return ensureLaidOut(block, line);
    }
    // While pieces are still to come, the line counts as laid out but its height as inexact.
    noteLaidOut(line, pieces.complete());
    const std::int32_t height = piecedHeight(block, pieces);
    if (heights_.height(static_cast<std::size_t>(line)) == height)
        return false;
    heights_.set(static_cast<std::size_t>(line), height);
    updateFrom(line);
    noteSizeChange();
    return true;
}

const LinePieces *SheetLayout::pieces(int line) const
{
    if (line < 0 || line >= lineCount())
        return nullptr;
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!usesPieces(block, line))
        return nullptr;
    const_cast<SheetLayout *>(this)->layOutPieces(block, line, 0, 0, 0);
    // Asked again because the call above may have fallen back to laying the line out whole, which
    // leaves no pieces.
    return usesPieces(block, line) ? piecesOf(line) : nullptr;
}

// The caret's box in the document, or none when the line is not in pieces, in which case the
// caller goes by the line's own layout.
std::optional<QRectF> SheetLayout::piecedCaretRect(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const int line = block.blockNumber();
    if (!block.isValid() || line < 0 || line >= lineCount() || !usesPieces(block, line))
        return std::nullopt;
    const int inLine = position - block.position();
    auto *self = const_cast<SheetLayout *>(this);
    self->layOutPieces(block, line, 0, 0, inLine);
    if (!usesPieces(block, line))
        return std::nullopt;
    const LinePieces::Piece *piece = piecesOf(line)->pieceAtPosition(inLine);
    if (!piece)
        return std::nullopt;
    // A piece's layout begins with its context, characters that belong before it. With a start of
    // 5000 and a context of 200, position 5010 in the line is 210 in the layout.
    const int cursor = inLine - piece->start + piece->context;
    const QTextLine row = piece->layout->lineForTextPosition(cursor);
    if (!row.isValid())
        return std::nullopt;
    bool widthKnown = false;
    const int cursorWidth = property("cursorWidth").toInt(&widthKnown);
    return QRectF(left_ + row.cursorToX(cursor), lineTop(line) + piece->top + row.y(),
                  widthKnown ? cursorWidth : 1, row.height());
}

// Fills the line's own layout even while it is in pieces. The pieces, the stored height and the
// held entries stay as they are, so this layout is extra to them.
void SheetLayout::layOutWhole(int line)
{
    if (line < 0 || line >= lineCount())
        return;
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!usesPieces(block, line)) {
        ensureLaidOut(block, line);
        return;
    }
    if (block.layout()->lineCount() > 0)
        return;
    // The height returned is used only to notice a lost block; the line goes on standing at the
    // height of its pieces.
    int now = line;
    if (layOutBlock(block, now) < 0)
        return;
    block.layout()->setPosition(QPointF(left_, lineTop(now)));
}

int SheetLayout::hitPieces(const QTextBlock &block, int line, const QPointF &point) const
{
    const double within = point.y() - lineTop(line);
    auto *self = const_cast<SheetLayout *>(this);
    self->layOutPieces(block, line, within, within, 0);
    // The line has just been laid out whole, so hitTest now goes through its own layout and does
    // not return here.
    if (!usesPieces(block, line))
        return hitTest(point, Qt::FuzzyHit);
    const LinePieces &pieces = *piecesOf(line);
    const LinePieces::Piece *piece = pieces.pieceAtHeight(within);
    const QTextLayout &layout = *piece->layout;
    const double local = within - piece->top;
    // The row that holds the point: the last of the piece's own whose top is at most its height.
    int low = LinePieces::firstRow(*piece);
    // The search starts at the piece's first own row, since the rows above it are context.
    int high = layout.lineCount() - 1;
    while (low < high) {
        // Rounded up so that the search ends: with low 0 and high 1, rounding down would give 0
        // again and again.
        const int middle = (low + high + 1) / 2;
        if (layout.lineAt(middle).y() <= local)
            low = middle;
        else
            high = middle - 1;
    }
    const RowRef row{line, static_cast<int>(piece - pieces.pieces().data()), low};
    return block.position() + cursorAt(row, point.x() - left_);
}

void SheetLayout::drawPieces(QPainter *painter, const PaintContext &context,
                             const QTextBlock &block, int line, const QRectF &clip, int cursorWidth)
{
    const double top = lineTop(line);
    layOutPieces(block, line, clip.top() - top, clip.bottom() - top, 0);
    if (!usesPieces(block, line))
        return;
    const LinePieces &pieces = *piecesOf(line);
    const int start = block.position();
    const int length = block.length();
    // The block's length counts its separator, so a caret after the last character is still in
    // this line.
    const bool caretHere
        = context.cursorPosition >= start && context.cursorPosition < start + length;
    const LinePieces::Piece *caretPiece
        = caretHere ? pieces.pieceAtPosition(context.cursorPosition - start) : nullptr;
    for (const LinePieces::Piece &piece : pieces.pieces()) {
        // Pieces follow one another downwards, so none after this one can reach the clip.
        if (top + piece.top > clip.bottom())
            break;
        if (top + piece.top + piece.height < clip.top())
            continue;
        QTextLayout &layout = *piece.layout;
        layout.setPosition(QPointF(left_, top + piece.top));
        // Positions in the piece's layout: its own characters come after its context.
        const int shift = start + piece.start - piece.context;
        // Until the pieces are complete, the last one laid out is not the end of the line.
        const bool last = &piece == &pieces.pieces().back() && pieces.complete();
        const int ownEnd = piece.context + piece.length;
        QList<QTextLayout::FormatRange> selections;
        for (const Selection &range : context.selections) {
            // With the block at 1000, a start of 5000 and a context of 200, the shift is 5800 and
            // document position 6010 becomes 210. Cutting at the context keeps a selection from
            // being painted on characters of the piece before.
            const int from = std::max(range.cursor.selectionStart() - shift, piece.context);
            int to = range.cursor.selectionEnd() - shift;
            // A range ending past the line's text covers its line end too, in the last piece.
            if (!last)
                to = std::min(to, ownEnd);
            // The extra one lets a selection that covers only the line's end through in the last
            // piece.
            if (to > from && from < ownEnd + (last ? 1 : 0)) {
                selections.append({from, to - from, range.format});
            } else if (!range.cursor.hasSelection()
                       && range.format.hasProperty(QTextFormat::FullWidthSelection)
                       && &piece == caretPiece) {
                // A full-width format without a selection marks the caret's row. It takes at least
                // one character, as an empty range would mark nothing on an empty row.
                const QTextLine row = layout.lineForTextPosition(range.cursor.position() - shift);
                selections.append({row.textStart(), std::max(1, row.textLength()), range.format});
            }
        }
        painter->setPen(context.palette.color(QPalette::Text));
        layout.draw(painter, QPointF(0, 0), selections, clip);
        if (&piece == caretPiece)
            drawCaret(painter, layout, QPointF(0, 0), context.cursorPosition - shift, cursorWidth);
    }
}

} // namespace devev
