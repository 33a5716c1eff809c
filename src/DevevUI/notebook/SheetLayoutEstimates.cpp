// The sheet layout's worked-out heights: the font's row and cell, and the height of a line
// that is not laid out.

#include "notebook/SheetLayout.h"

#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextLayout>

namespace devev {

void SheetLayout::measureFont()
{
    // The probe is laid out and the font's characters looked up anew only when what they depend on
    // changed, not at every new wrap width.
    const QFont font = document()->defaultFont();
    const bool designMetrics = document()->defaultTextOption().useDesignMetrics();
    if (measured_ && font == font_ && spacing_ == measured_->spacing
        && designMetrics == measured_->designMetrics)
        return;
    measured_ = Measure{spacing_, designMetrics};
    font_ = font;
    coverage_.setFont(font_);
    cells_.clear();
    QTextLayout probe(QString(64, QLatin1Char('0')), font_);
    probe.setTextOption(document()->defaultTextOption());
    probe.beginLayout();
    QTextLine row = probe.createLine();
    row.setLeadingIncluded(true);
    row.setLineWidth(1e6);
    probe.endLayout();
    rowHeight_ = toFixed(row.height() + spacing_);
    // The advance of one of the 64 characters, in 1/64 of a pixel.
    cellAdvance_ = static_cast<std::int32_t>(std::lround(row.naturalTextWidth()));
}

bool SheetLayout::isCell(char16_t unit) const
{
    if (unit < 0x20 || unit == 0x7F)
        return false;
    if (cells_.empty())
        cells_.assign(0x10000, 0);
    std::uint8_t &known = cells_[unit];
    if (known == 0) {
        const QChar character(unit);
        bool cell = !character.isSurrogate() && !character.isMark()
                    && character.category() != QChar::Other_Format
                    && character.category() != QChar::Other_Control
                    && character.category() != QChar::Separator_Line
                    && character.category() != QChar::Separator_Paragraph && coverage_.has(unit);
        if (cell)
            cell = toFixed(QFontMetricsF(font_).horizontalAdvance(character)) == cellAdvance_;
        known = cell ? 1 : 2;
    }
    return known == 1;
}

SheetLayout::Estimate SheetLayout::estimate(QStringView text) const
{
    if (text.isEmpty())
        return {rowHeight_, true};
    bool cells = true;
    // Scripts written left to right before Hebrew's block.
    bool leftToRight = true;
    for (const QChar unit : text) {
        if (!isCell(unit.unicode())) {
            cells = false;
            break;
        }
        leftToRight = leftToRight && unit.unicode() < 0x0590;
    }
    const bool pieceable = cells && leftToRight && text.size() >= piecedLength;
    const std::int64_t width = static_cast<std::int64_t>(text.size()) * cellAdvance_;
    const std::int64_t room = toFixed(wrapWidth());
    // A row of equal cells that leaves a cell to spare fits whatever the rounding.
    if (cells && width + cellAdvance_ <= room)
        return {rowHeight_, true};
    const std::int64_t rows = std::max<std::int64_t>(1, room > 0 ? (width + room - 1) / room : 1);
    const std::int64_t height = std::min<std::int64_t>(rows * rowHeight_, 1 << 30);
    return {static_cast<std::int32_t>(height), false, pieceable};
}

} // namespace devev
