// The sheet layout's caret moves by rows through lines laid out in pieces, whose own layouts are
// left empty: up and down to the row above or below at the x the caret keeps, and to a row's
// start and end, as the platform's editor moves the caret through a line's own layout, and by
// pages, a row at a time.

#include "notebook/SheetLayout.h"

#include <algorithm>
#include <cmath>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace devev {

std::optional<SheetLayout::RowRef> SheetLayout::rowAt(int line, int inLine)
{
    const QTextBlock block = document()->findBlockByNumber(line);
    if (usesPieces(block, line)) {
        layOutPieces(block, line, 0, 0, inLine);
        if (usesPieces(block, line)) {
            const LinePieces &pieces = *piecesOf(line);
            const LinePieces::Piece *piece = pieces.pieceAtPosition(inLine);
            if (!piece)
                return std::nullopt;
            const QTextLine row
                = piece->layout->lineForTextPosition(inLine - piece->start + piece->context);
            if (!row.isValid())
                return std::nullopt;
            return RowRef{line, static_cast<int>(piece - pieces.pieces().data()),
                          std::max(row.lineNumber(), LinePieces::firstRow(*piece))};
        }
    }
    const QTextLayout *layout = laidOutLine(line);
    if (!layout)
        return std::nullopt;
    const QTextLine row = layout->lineForTextPosition(inLine);
    if (!row.isValid())
        return std::nullopt;
    return RowRef{line, -1, row.lineNumber()};
}

std::optional<SheetLayout::RowRef> SheetLayout::rowBefore(const RowRef &row)
{
    if (row.piece < 0)
        return row.row > 0 ? std::optional(RowRef{row.line, -1, row.row - 1}) : std::nullopt;
    const std::vector<LinePieces::Piece> &pieces = piecesOf(row.line)->pieces();
    if (row.row > LinePieces::firstRow(pieces[static_cast<std::size_t>(row.piece)]))
        return RowRef{row.line, row.piece, row.row - 1};
    if (row.piece == 0)
        return std::nullopt;
    const LinePieces::Piece &previous = pieces[static_cast<std::size_t>(row.piece - 1)];
    return RowRef{row.line, row.piece - 1, previous.layout->lineCount() - 1};
}

std::optional<SheetLayout::RowRef> SheetLayout::rowAfter(const RowRef &row)
{
    if (row.piece < 0) {
        const QTextLayout *layout = document()->findBlockByNumber(row.line).layout();
        return row.row + 1 < layout->lineCount() ? std::optional(RowRef{row.line, -1, row.row + 1})
                                                 : std::nullopt;
    }
    const LinePieces *pieces = piecesOf(row.line);
    if (row.row + 1 < pieces->pieces()[static_cast<std::size_t>(row.piece)].layout->lineCount())
        return RowRef{row.line, row.piece, row.row + 1};
    const std::size_t next = static_cast<std::size_t>(row.piece) + 1;
    if (next == pieces->pieces().size() && !pieces->complete()) {
        // The next piece is laid out: its first row is the one after.
        const QTextBlock block = document()->findBlockByNumber(row.line);
        layOutPieces(block, row.line, 0, 0, pieces->laidOutEnd());
        if (!usesPieces(block, row.line))
            return std::nullopt;
        pieces = piecesOf(row.line);
    }
    if (next >= pieces->pieces().size())
        return std::nullopt;
    return RowRef{row.line, static_cast<int>(next), LinePieces::firstRow(pieces->pieces()[next])};
}

std::optional<SheetLayout::RowRef> SheetLayout::firstRowOf(int line)
{
    return rowAt(line, 0);
}

std::optional<SheetLayout::RowRef> SheetLayout::lastRowOf(int line)
{
    return rowAt(line, document()->findBlockByNumber(line).length() - 1);
}

const QTextLayout &SheetLayout::rowLayout(const RowRef &row) const
{
    if (row.piece < 0)
        return *document()->findBlockByNumber(row.line).layout();
    return *piecesOf(row.line)->pieces()[static_cast<std::size_t>(row.piece)].layout;
}

int SheetLayout::rowShift(const RowRef &row) const
{
    if (row.piece < 0)
        return 0;
    const LinePieces::Piece &piece
        = piecesOf(row.line)->pieces()[static_cast<std::size_t>(row.piece)];
    return piece.start - piece.context;
}

bool SheetLayout::isLastRow(const RowRef &row) const
{
    const QTextLayout &layout = rowLayout(row);
    if (row.row != layout.lineCount() - 1)
        return false;
    if (row.piece < 0)
        return true;
    const LinePieces &pieces = *piecesOf(row.line);
    return pieces.complete() && static_cast<std::size_t>(row.piece) + 1 == pieces.pieces().size();
}

int SheetLayout::cursorAt(const RowRef &row, double x) const
{
    const QTextLayout &layout = rowLayout(row);
    const QTextLine line = layout.lineAt(row.row);
    if (row.piece < 0)
        return line.xToCursor(x);
    // Past the end of a row that is not the line's last the caret stays before the character
    // between the rows, as in the whole line; a piece's last row is its layout's last.
    const int cursor = row.row == layout.lineCount() - 1 && !isLastRow(row)
                               && x >= line.x() + line.naturalTextWidth()
                           ? layout.previousCursorPosition(line.textStart() + line.textLength())
                           : line.xToCursor(x);
    const LinePieces::Piece &piece
        = piecesOf(row.line)->pieces()[static_cast<std::size_t>(row.piece)];
    return piece.start + std::max(0, cursor - piece.context);
}

std::optional<SheetLayout::RowMoveTarget> SheetLayout::movedByRows(int position, RowMove move,
                                                                   double x, bool exactX) const
{
    const QTextBlock block = document()->findBlock(position);
    const int line = block.blockNumber();
    if (!block.isValid() || line < 0 || line >= lineCount())
        return std::nullopt;
    const int entered = move == RowMove::up ? line - 1 : move == RowMove::down ? line + 1 : line;
    const auto pieced = [&](int each) {
        return each >= 0 && each < lineCount()
               && usesPieces(document()->findBlockByNumber(each), each);
    };
    if (!pieced(line) && !pieced(entered))
        return std::nullopt;
    const auto pieceable = [&](int each) {
        return each >= 0 && each < lineCount() && lines_[static_cast<std::size_t>(each)].pieceable;
    };
    const bool linePieceable = pieceable(line);
    const bool enteredPieceable = pieceable(entered);

    auto *self = const_cast<SheetLayout *>(this);
    const int inLine = position - block.position();
    const std::optional<RowRef> here = self->rowAt(line, inLine);
    if (!here)
        return std::nullopt;
    const QTextLine row = rowLayout(*here).lineAt(here->row);
    const int shift = rowShift(*here);
    RowMoveTarget target{position, -1};
    switch (move) {
    case RowMove::rowStart:
        target.position = block.position() + shift + row.textStart();
        break;
    case RowMove::rowEnd: {
        if (row.textLength() == 0) {
            target.position = block.position() + block.length() - 1;
            break;
        }
        int end = block.position() + shift + row.textStart() + row.textLength();
        // A row another follows ends before the space it breaks at.
        if (!isLastRow(*here) && document()->characterAt(end - 1).isSpace())
            --end;
        target.position = std::min(end, document()->characterCount() - 1);
        break;
    }
    case RowMove::up:
    case RowMove::down: {
        const double own = row.cursorToX(inLine - shift);
        target.x = x < 0 || (!exactX && static_cast<int>(x) == static_cast<int>(own)) ? own : x;
        std::optional<RowRef> next
            = move == RowMove::up ? self->rowBefore(*here) : self->rowAfter(*here);
        if (!next) {
            // The first row of the first line and the last of the last stay where they are.
            if (entered < 0 || entered >= lineCount())
                break;
            next = move == RowMove::up ? self->lastRowOf(entered) : self->firstRowOf(entered);
            if (!next) {
                target.position = document()->findBlockByNumber(entered).position();
                break;
            }
        }
        target.position
            = document()->findBlockByNumber(next->line).position() + cursorAt(*next, target.x);
        break;
    }
    }
    // A line that could not be laid out in pieces was laid out whole meanwhile: the platform's
    // editor makes the move.
    if (pieceable(line) != linePieceable || pieceable(entered) != enteredPieceable)
        return std::nullopt;
    return target;
}

double SheetLayout::caretRowTop(int position) const
{
    if (const auto box = piecedCaretRect(position))
        return box->top();
    const QTextBlock block = document()->findBlock(position);
    const QTextLayout *layout = laidOutLine(block.blockNumber());
    if (!layout)
        return 0;
    const QTextLine row = layout->lineForTextPosition(position - block.position());
    return layout->position().y() + (row.isValid() ? row.y() : 0);
}

std::optional<SheetLayout::PageMoveTarget> SheetLayout::movedByPage(int position, bool down,
                                                                    double x, double page) const
{
    bool metPieces = false;
    // After the first row x is known to the fraction of a pixel.
    bool exactX = false;
    // A row up or down, keeping x: through pieces where it starts in or enters a line in pieces,
    // else through the line's own layout. None when it stays where it is.
    const auto step = [&](int from, bool forward) -> std::optional<int> {
        const auto target = movedByRows(from, forward ? RowMove::down : RowMove::up, x, exactX);
        if (target) {
            metPieces = true;
            x = target->x;
            exactX = true;
            return target->position == from ? std::nullopt : std::optional(target->position);
        }
        QTextCursor cursor(document());
        cursor.setPosition(from);
        if (x >= 0)
            cursor.setVerticalMovementX(static_cast<int>(x));
        if (!cursor.movePosition(forward ? QTextCursor::Down : QTextCursor::Up))
            return std::nullopt;
        // The editor keeps x whole only to the pixel.
        if (x < 0 || static_cast<int>(x) != cursor.verticalMovementX())
            x = cursor.verticalMovementX();
        return cursor.position();
    };
    PageMoveTarget target;
    target.position = position;
    double lastTop = caretRowTop(position);
    double distance = 0;
    bool moved = false;
    do {
        const double top = caretRowTop(target.position);
        distance += std::abs(top - lastTop);
        lastTop = top;
        const std::optional<int> next = step(target.position, down);
        moved = next.has_value();
        if (moved)
            target.position = *next;
    } while (moved && distance < page);
    // The row that went past the page is taken back.
    if (moved) {
        if (const std::optional<int> back = step(target.position, !down))
            target.position = *back;
    }
    if (!metPieces)
        return std::nullopt;
    target.x = x;
    target.wholePage = moved;
    return target;
}

} // namespace devev
