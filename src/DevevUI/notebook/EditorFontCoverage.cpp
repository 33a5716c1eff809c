#include "notebook/EditorFontCoverage.h"

#include <QTextCharFormat>

namespace devev {

namespace {

// Letters the light editor font lacks are set in the regular weight: the platform finds them in
// another font for that weight, while for the light one it settles on a face without them and
// draws empty boxes.
const QTextCharFormat &fallbackFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat result;
        result.setFontWeight(QFont::Normal);
        return result;
    }();
    return format;
}

} // namespace

void EditorFontCoverage::setFont(const QFont &font)
{
    rawFont_ = QRawFont::fromFont(font);
    coverage_.clear();
}

bool EditorFontCoverage::has(char32_t codePoint) const
{
    // ASCII is in every editor font; its control characters draw nothing anyway.
    if (codePoint < 0x7F)
        return true;
    if (codePoint > 0xFFFF)
        return rawFont_.supportsCharacter(codePoint);
    if (coverage_.empty())
        coverage_.assign(0x10000, 0);
    std::uint8_t &known = coverage_[codePoint];
    if (known == 0)
        known = rawFont_.supportsCharacter(codePoint) ? 1 : 2;
    return known == 1;
}

void EditorFontCoverage::appendFallbackRanges(QStringView line,
                                              QList<QTextLayout::FormatRange> &formats) const
{
    const int length = static_cast<int>(line.size());
    int runStart = -1;
    for (int i = 0; i < length;) {
        char32_t codePoint = line[i].unicode();
        int width = 1;
        if (line[i].isHighSurrogate() && i + 1 < length && line[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(line[i], line[i + 1]);
            width = 2;
        }
        const bool missing = codePoint != QChar::LineSeparator && !has(codePoint);
        if (missing && runStart < 0)
            runStart = i;
        if (!missing && runStart >= 0) {
            formats.append({runStart, i - runStart, fallbackFormat()});
            runStart = -1;
        }
        i += width;
    }
    if (runStart >= 0)
        formats.append({runStart, length - runStart, fallbackFormat()});
}

} // namespace devev
