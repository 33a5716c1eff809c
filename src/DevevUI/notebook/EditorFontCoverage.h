#pragma once

#include <cstdint>
#include <vector>

#include <QFont>
#include <QList>
#include <QRawFont>
#include <QStringView>
#include <QTextLayout>

namespace devev {

// Which characters the editor's light font can draw, so that the editor sets the others in a
// weight the platform finds a fallback font for.
class EditorFontCoverage
{
public:
    void setFont(const QFont &font);
    bool has(char32_t codePoint) const;
    // Appends a range in the fallback format for every run of `line` the font lacks, in
    // line-relative UTF-16 units.
    void appendFallbackRanges(QStringView line, QList<QTextLayout::FormatRange> &formats) const;

private:
    QRawFont rawFont_;
    // Which characters of the Basic Multilingual Plane the font has: 0 not yet asked, 1 has,
    // 2 lacks.
    mutable std::vector<std::uint8_t> coverage_;
};

} // namespace devev
