// Drawing the sheet layout's lines, with the selections and the caret.

#include "notebook/SheetLayout.h"

#include <algorithm>

#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>

namespace devev {

// Paints the sheet from the line at the clip's top down to the first line starting below it, so
// the cost follows what is visible. A line in pieces is handed to drawPieces; any other is laid
// out first, then placed, then drawn with its selections, and last its caret, which lands on top
// of the text. Laying out can correct a line's height, so tops are asked for again as the loop
// goes down.
void SheetLayout::draw(QPainter *painter, const PaintContext &context)
{
    const QRectF clip
        = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    bool widthKnown = false;
    const int cursorWidth = property("cursorWidth").toInt(&widthKnown);
    for (QTextBlock block = document()->findBlockByNumber(lineAt(clip.top())); block.isValid();
         block = block.next()) {
        const int line = block.blockNumber();
        if (lineTop(line) > clip.bottom())
            break;
        if (usesPieces(block, line)) {
            drawPieces(painter, context, block, line, clip, widthKnown ? cursorWidth : 1);
            continue;
        }
        ensureLaidOut(block, line);
        QTextLayout *layout = block.layout();
        // Read again after the layout call, so that the top used below is the line's current one.
        const int drawn = block.blockNumber();
        touch(drawn);
        // The layout draws at its own position (plus the origin given).
        layout->setPosition(QPointF(left_, lineTop(drawn)));
        const QPointF origin(0, 0);

        // The selections as the platform's own layout passes them to a line: a range ending
        // past the line's text covers its line end too.
        const int start = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection &range : context.selections) {
            const int from = range.cursor.selectionStart() - start;
            const int to = range.cursor.selectionEnd() - start;
            // For a line at 100 of length 6 (five characters and the break), a selection 103 to
            // 110 gives from 3, to 10: kept, and reaching past the text. One ending at 100 gives
            // to 0 and is skipped.
            if (from < length && to > 0 && to > from) {
                selections.append({from, to - from, range.format});
            } else if (!range.cursor.hasSelection()
                       && range.format.hasProperty(QTextFormat::FullWidthSelection)
                       && block.contains(range.cursor.position())) {
                const QTextLine row = layout->lineForTextPosition(range.cursor.position() - start);
                // Covers just the wrapped row holding the cursor; an empty row still gets a length
                // of 1.
                selections.append({row.textStart(), std::max(1, row.textLength()), range.format});
            }
        }
        painter->setPen(context.palette.color(QPalette::Text));
        layout->draw(painter, origin, selections, clip);

        const bool caretHere
            = context.cursorPosition >= start && context.cursorPosition < start + length;
        const bool composing = context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty();
        if (caretHere || composing) {
            // Below -1 the position encodes an offset into the composed text: -5 means offset 3,
            // so with that text at 10 the caret is at 13.
            const int caret = composing
                                  ? layout->preeditAreaPosition() - (context.cursorPosition + 2)
                                  : context.cursorPosition - start;
            drawCaret(painter, *layout, origin, caret, widthKnown ? cursorWidth : 1);
        }
    }
}

void SheetLayout::drawCaret(QPainter *painter, const QTextLayout &layout, const QPointF &origin,
                            int position, int width) const
{
    if (!caretColor_) {
        layout.drawCursor(painter, origin, position, width);
        return;
    }
    const QTextLine row = layout.lineForTextPosition(position);
    // A layout without rows has no place for a caret.
    if (!row.isValid())
        return;
    const QPointF at = layout.position() + origin;
    painter->fillRect(QRectF(at.x() + row.cursorToX(position), at.y() + row.y(), width,
                             row.ascent() + row.descent()),
                      *caretColor_);
}

} // namespace devev
