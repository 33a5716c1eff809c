#include "notebook/LineGeometry.h"

#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace devev {

namespace {

double round1(double x)
{
    return Theme::roundHalfAway(x);
}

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

bool LineGeometry::updateGutter()
{
    lineCount_ = editor_.document()->blockCount();
    int digits = 1;
    for (std::int64_t n = lineCount_; n >= 10; n /= 10)
        ++digits;
    const double gutter = std::ceil(std::max(2, digits) * digitAdvance_ + 1.7 * fontSize_);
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
    const double room = viewW - gutterWidth_ - minColumnWidth;
    if (room < minColumnWidth)
        return std::max(0.0, round1((viewW - gutterWidth_) * 0.5));
    return round1(width <= minColumnWidth ? minColumnWidth : std::min(room, width));
}

double LineGeometry::resultsWidth() const
{
    return clampedResultsWidth(viewWidth() * resultsFraction_.value_or(defaultResultsFraction));
}

double LineGeometry::dividerX() const
{
    return viewWidth() - resultsWidth();
}

double LineGeometry::resultsLeft() const
{
    return dividerX() + round1(0.8 * round1(1.1 * fontSize_));
}

double LineGeometry::textColumnWidth() const
{
    return std::max(60.0, viewWidth() - gutterWidth_ - resultsWidth() - round1(1.1 * fontSize_));
}

// --- Line metrics ----------------------------------------------------------------------------

void LineGeometry::hold()
{
    if (holds_++ > 0)
        return;
    // A document without a page size keeps no layout: changes only forget the old one.
    QTextDocument *document = editor_.document();
    heldPageSize_ = document->pageSize();
    document->setPageSize(QSizeF(0, 0));
}

bool LineGeometry::release()
{
    if (holds_ == 0 || --holds_ > 0)
        return false;
    editor_.document()->setPageSize(heldPageSize_);
    return true;
}

void LineGeometry::ensureLaidOut() const
{
    if (holds_ > 0)
        return;
    const QTextDocument *document = editor_.document();
    document->documentLayout()->blockBoundingRect(document->lastBlock());
}

double LineGeometry::firstBaselineOffset() const
{
    const QTextBlock first = editor_.document()->firstBlock();
    const QTextLayout *layout = first.layout();
    if (first.length() > 1 && layout && layout->lineCount() > 0)
        return layout->lineAt(0).ascent();
    return QFontMetricsF(editorFont_).ascent();
}

LineGeometry::LineMetric LineGeometry::metricOf(const QTextBlock &block, double firstBaseline) const
{
    const double spacing = lineSpacing();
    LineMetric metric;
    metric.index = block.blockNumber();
    const QTextLayout *layout = block.layout();
    const QPointF origin = layout ? layout->position() : QPointF();
    if (layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineAt(0);
        metric.rect = QRectF(gutterWidth_, origin.y() + line.y(), textColumnWidth(),
                             line.height() + spacing);
        metric.textMaxX
            = block.length() > 1 ? origin.x() + line.x() + line.naturalTextWidth() : gutterWidth_;
    } else {
        const double lineHeight = QFontMetricsF(editorFont_).height();
        metric.rect = QRectF(gutterWidth_, origin.y(), textColumnWidth(), lineHeight + spacing);
        metric.textMaxX = gutterWidth_;
    }
    metric.baseline = metric.rect.top() + firstBaseline;
    return metric;
}

std::vector<LineGeometry::LineMetric> LineGeometry::lineMetrics() const
{
    ensureLaidOut();
    const QTextDocument *document = editor_.document();
    std::vector<LineMetric> metrics;
    metrics.reserve(static_cast<std::size_t>(document->blockCount()));
    const double baseline = firstBaselineOffset();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        metrics.push_back(metricOf(block, baseline));
    return metrics;
}

std::vector<LineGeometry::LineMetric> LineGeometry::lineMetrics(double top, double bottom) const
{
    ensureLaidOut();
    const QTextDocument *document = editor_.document();
    std::vector<LineMetric> metrics;
    const double baseline = firstBaselineOffset();
    // Blocks stand in document order from top to bottom: find the first one reaching `top`.
    int low = 0;
    int high = document->blockCount() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        const QTextBlock block = document->findBlockByNumber(middle);
        const double blockTop = block.layout() ? block.layout()->position().y() : 0;
        if (blockTop <= top)
            low = middle;
        else
            high = middle - 1;
    }
    for (QTextBlock block = document->findBlockByNumber(low); block.isValid();
         block = block.next()) {
        LineMetric metric = metricOf(block, baseline);
        if (metric.rect.top() > bottom)
            break;
        if (metric.rect.bottom() >= top)
            metrics.push_back(metric);
    }
    return metrics;
}

std::optional<LineGeometry::LineMetric> LineGeometry::lineMetric(std::int64_t line) const
{
    const QTextDocument *document = editor_.document();
    if (line < 0 || line >= document->blockCount())
        return std::nullopt;
    ensureLaidOut();
    return metricOf(document->findBlockByNumber(static_cast<int>(line)), firstBaselineOffset());
}

} // namespace devev
