/*
 * Derives the notebook's columns and line positions from the font size, the viewport's width and
 * the laid-out rows. The gutter takes its width from the line count, the results column takes a
 * fraction of the view, and the text column gets what remains after a gap. Line metrics combine
 * these columns with vertical positions from the layout. Column positions are computed on each
 * call, while the gutter is stored: after setFontSize(), updateGutter() has to run before it fits
 * the new size.
 */
#include "notebook/LineGeometry.h"

#include "notebook/PixelRounding.h"
#include "notebook/SheetLayout.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace devev {

namespace {

using pixels::round1;

} // namespace

LineGeometry::LineGeometry(const QTextEdit &editor)
    : editor_(editor)
{ }

// --- Fonts -----------------------------------------------------------------------------------

void LineGeometry::setFontSize(double size)
{
    fontSize_ = size;
    editorFont_ = Theme::editorFont(size);
    smallFont_ = Theme::smallFont(size);
    const double advance = QFontMetricsF(smallFont_).horizontalAdvance(QLatin1Char('8'));
    // A font that reports no width for the digit would otherwise leave the line numbers no room.
    digitAdvance_ = advance > 0 ? advance : QFontMetricsF(smallFont_).maxWidth();
}

double LineGeometry::lineSpacing() const
{
    return round1(0.42 * fontSize_);
}

double LineGeometry::verticalMargin() const
{
    return round1(0.7 * fontSize_);
}

// --- Columns ---------------------------------------------------------------------------------

bool LineGeometry::updateGutter(std::int64_t lineCount)
{
    lineCount_ = lineCount;
    int digits = 1;
    for (std::int64_t n = lineCount_; n >= 10; n /= 10)
        ++digits;
    // Counting at least two digits keeps the gutter still up to 99 lines. With a digit 8 wide and
    // font size 10 it is 16 + 17 = 33, and from 100 lines on 24 + 17 = 41.
    const double gutter = std::ceil(std::max(2, digits) * digitAdvance_ + 1.7 * fontSize_);
    // Both values come from ceil, so exact comparison works; false tells the caller that the
    // columns have not moved.
    if (gutter == gutterWidth_)
        return false;
    gutterWidth_ = gutter;
    return true;
}

double LineGeometry::viewWidth() const
{
    return editor_.viewport()->width();
}

double LineGeometry::clampedResultsWidth(double width) const
{
    const double viewW = viewWidth();
    // The most the results can take while the text keeps its own minimum. If that is below the
    // results' minimum, the two share what the gutter leaves: a view of 100 with a gutter of 40
    // gives about 30.
    const double room = viewW - gutterWidth_ - minColumnWidth;
    if (room < minColumnWidth)
        return std::max(0.0, round1((viewW - gutterWidth_) * 0.5));
    return round1(width <= minColumnWidth ? minColumnWidth : std::min(room, width));
}

double LineGeometry::resultsWidth() const
{
    // The fraction itself is not clamped, so a column squeezed by a narrow view regains its share
    // when the view widens.
    return clampedResultsWidth(viewWidth() * resultsFraction_.value_or(defaultResultsFraction));
}

double LineGeometry::dividerX() const
{
    return viewWidth() - resultsWidth();
}

double LineGeometry::resultsLeft() const
{
    // The inner rounding repeats the gap that textColumnWidth() subtracts, so both work from the
    // same value.
    return dividerX() + round1(0.8 * round1(1.1 * fontSize_));
}

double LineGeometry::textColumnWidth() const
{
    // The floor of 60 keeps the width positive in a very narrow view.
    return std::max(60.0, viewWidth() - gutterWidth_ - resultsWidth() - round1(1.1 * fontSize_));
}

// --- Line metrics ----------------------------------------------------------------------------

double LineGeometry::firstBaselineOffset() const
{
    const QTextBlock first = editor_.document()->firstBlock();
    // A block's length includes its separator, so 1 means an empty line; its ascent then comes
    // from the font.
    if (first.length() > 1) {
        const QTextLayout *layout = layout_->laidOutLine(0);
        if (layout && layout->lineCount() > 0)
            return layout->lineAt(0).ascent();
    }
    return QFontMetricsF(editorFont_).ascent();
}

// Describes the line's first row: for a wrapped line, the rectangle and textMaxX leave out the
// rows below, while lineBand() spans them. The caller passes the baseline offset so that a loop
// over many lines computes it once.
LineGeometry::LineMetric LineGeometry::metricOf(int line, double firstBaseline) const
{
    const double spacing = lineSpacing();
    LineMetric metric;
    metric.index = line;
    const QTextLayout *layout = layout_->laidOutLine(line);
    if (layout && layout->lineCount() > 0) {
        const QPointF origin = layout->position();
        const QTextLine row = layout->lineAt(0);
        metric.rect
            = QRectF(gutterWidth_, origin.y() + row.y(), textColumnWidth(), row.height() + spacing);
        const bool empty = editor_.document()->findBlockByNumber(line).length() <= 1;
        metric.textMaxX = empty ? gutterWidth_ : origin.x() + row.x() + row.naturalTextWidth();
    } else {
        // Without a laid-out row, the line's top and the font's height stand in, and the text
        // counts as empty.
        const double lineHeight = QFontMetricsF(editorFont_).height();
        metric.rect
            = QRectF(gutterWidth_, layout_->lineTop(line), textColumnWidth(), lineHeight + spacing);
        metric.textMaxX = gutterWidth_;
    }
    metric.baseline = metric.rect.top() + firstBaseline;
    return metric;
}

std::vector<LineGeometry::LineMetric> LineGeometry::lineMetrics() const
{
    const int count = layout_->lineCount();
    std::vector<LineMetric> metrics;
    metrics.reserve(static_cast<std::size_t>(count));
    const double baseline = firstBaselineOffset();
    for (int line = 0; line < count; ++line)
        metrics.push_back(metricOf(line, baseline));
    return metrics;
}

std::vector<LineGeometry::LineMetric> LineGeometry::lineMetrics(double top, double bottom) const
{
    std::vector<LineMetric> metrics;
    const int count = layout_->lineCount();
    if (count == 0)
        return metrics;
    const double baseline = firstBaselineOffset();
    // Only the lines from the one holding `top` on are looked at (and laid out).
    for (int line = layout_->lineAt(top); line < count; ++line) {
        const LineMetric metric = metricOf(line, baseline);
        // Lines run downwards, so the first one starting below `bottom` ends the search.
        if (metric.rect.top() > bottom)
            break;
        // `top` may fall in a later row of a wrapped line, whose first row then ends above it and
        // is left out.
        if (metric.rect.bottom() >= top)
            metrics.push_back(metric);
    }
    return metrics;
}

std::optional<LineGeometry::LineMetric> LineGeometry::lineMetric(std::int64_t line) const
{
    // Checked in 64 bits before the cast to int, which could otherwise turn a large index into a
    // valid one.
    if (line < 0 || line >= layout_->lineCount())
        return std::nullopt;
    return metricOf(static_cast<int>(line), firstBaselineOffset());
}

std::optional<std::pair<double, double>> LineGeometry::lineBand(std::int64_t line) const
{
    if (line < 0 || line >= layout_->lineCount())
        return std::nullopt;
    const int index = static_cast<int>(line);
    // The band ends where the next line starts; for the last line this asks for the top at
    // lineCount().
    return std::make_pair(layout_->lineTop(index), layout_->lineTop(index + 1));
}

} // namespace devev
