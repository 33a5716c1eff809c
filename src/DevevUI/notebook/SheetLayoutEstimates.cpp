// The sheet layout's worked-out heights: the font's row and cell, and the height of a line
// that is not laid out.

#include "notebook/SheetLayout.h"

#include <algorithm>

#include <QChar>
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
    units_.clear();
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

namespace {

// Characters that order the text right to left, or set its direction, for as far as they reach.
bool ordersBothWays(QChar::Direction direction)
{
    switch (direction) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

// Scripts written without spaces whose break opportunities come from a dictionary's reading of the
// whole run of text.
bool breaksByDictionary(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_TaiLe:
    case QChar::Script_NewTaiLue:
    case QChar::Script_TaiTham:
    case QChar::Script_TaiViet:
        return true;
    default:
        return false;
    }
}

// Characters whose place in a row may depend on text anywhere in their line.
bool readsWholeLine(char32_t codePoint)
{
    return ordersBothWays(QChar::direction(codePoint))
           || breaksByDictionary(QChar::script(codePoint));
}

} // namespace

std::uint8_t SheetLayout::unitKind(char16_t unit) const
{
    if (units_.empty())
        units_.assign(0x10000, 0);
    std::uint8_t &known = units_[unit];
    if (known == 0) {
        const QChar character(unit);
        bool cell = unit >= 0x20 && unit != 0x7F && !character.isSurrogate() && !character.isMark()
                    && character.category() != QChar::Other_Format
                    && character.category() != QChar::Other_Control
                    && character.category() != QChar::Separator_Line
                    && character.category() != QChar::Separator_Paragraph && coverage_.has(unit);
        if (cell)
            cell = toFixed(QFontMetricsF(font_).horizontalAdvance(character)) == cellAdvance_;
        known = askedUnit | (cell ? cellUnit : 0) | (readsWholeLine(unit) ? wholeLineUnit : 0);
    }
    return known;
}

std::optional<std::int32_t> SheetLayout::heightByLength(qsizetype length) const
{
    const std::int64_t width = static_cast<std::int64_t>(length) * cellAdvance_;
    const std::int64_t room = toFixed(wrapWidth());
    // A line that would not fit on one row even were it all cells stands at the rows its length
    // fills, whatever its characters.
    if (length == 0 || width + cellAdvance_ <= room)
        return std::nullopt;
    const std::int64_t rows = std::max<std::int64_t>(1, room > 0 ? (width + room - 1) / room : 1);
    return static_cast<std::int32_t>(std::min<std::int64_t>(rows * rowHeight_, 1 << 30));
}

bool SheetLayout::readsWholeLineIn(QStringView text) const
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            if (readsWholeLine(QChar::surrogateToUcs4(unit, text[i + 1].unicode())))
                return true;
            ++i;
        } else if ((unitKind(unit) & wholeLineUnit) != 0) {
            return true;
        }
    }
    return false;
}

SheetLayout::Estimate SheetLayout::estimate(QStringView text) const
{
    if (text.isEmpty())
        return {rowHeight_, true};
    // A long line is laid out in pieces unless something in it orders text right to left, or
    // breaks by a dictionary: then a row's characters, their order or its breaks may depend on
    // text anywhere in the line.
    const bool pieceable = text.size() >= piecedLength && !readsWholeLineIn(text);
    if (const std::optional<std::int32_t> height = heightByLength(text.size()))
        return {*height, false, pieceable};
    // A row of equal cells that leaves a cell to spare fits whatever the rounding.
    const bool cells = std::all_of(text.begin(), text.end(), [&](QChar unit) {
        return (unitKind(unit.unicode()) & cellUnit) != 0;
    });
    if (cells)
        return {rowHeight_, true};
    return {rowHeight_, false, pieceable};
}

} // namespace devev
