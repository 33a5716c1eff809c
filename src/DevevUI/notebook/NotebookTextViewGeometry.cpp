/*
 * Turns the font size and view width into the editor's columns and finds where lines and answers
 * stand in them. A size change, resize or new results fraction ends in layoutContainer(), which
 * sets the gutter from the line count and then wraps the text to what the results column leaves.
 * Line metrics are read from the laid-out document, so they call ensureLaidOut() first; answers
 * are shortened, measured and set on those metrics' baselines. The fonts, gutter width and digit
 * width are shared state that the column sums read, so they must be up to date first. Between
 * holdLayout() and releaseLayout() wrapping waits.
 */
#include "notebook/NotebookTextView.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>

// The editor's fonts and geometry: gutter, results column, text column, line metrics, measuring
// and shortening answers.

namespace devev {

namespace {

// Figures worked out in two places, such as the line spacing in applyBlockSpacing() and
// metricOf(), agree because both round here.
double round1(double x)
{
    return Theme::roundHalfAway(x);
}

} // namespace

// --- Fonts and geometry ----------------------------------------------------------------------

void NotebookTextView::setFontSize(double size)
{
    // The size, fonts and digit width come first: the spacing, margins and gutter below are
    // derived from them.
    fontSize_ = size;
    editorFont_ = Theme::editorFont(size);
    rawEditorFont_ = QRawFont::fromFont(editorFont_);
    // Cached coverage, sizes and shaped text belong to the former fonts and would give wrong
    // widths if kept.
    glyphCoverage_.clear();
    smallFont_ = Theme::smallFont(size);
    const double advance = QFontMetricsF(smallFont_).horizontalAdvance(QLatin1Char('8'));
    // A font that reports no width for "8" falls back to its widest character, so the gutter keeps
    // room for numbers.
    digitAdvance_ = advance > 0 ? advance : QFontMetricsF(smallFont_).maxWidth();
    sizeCache_.clear();
    shapedCache_.clear();
    // A counter, not a flag: applyBlockSpacing() and setRootMargins() raise and lower it too, and
    // it must stay above zero until the last of these changes.
    ++quietEdits_;
    setFont(editorFont_);
    document()->setDefaultFont(editorFont_);
    applyBlockSpacing();
    setRootMargins();
    --quietEdits_;
    layoutContainer();
    redrawOverlay();
}

void NotebookTextView::applyBlockSpacing()
{
    ++quietEdits_;
    QTextBlockFormat spacing;
    spacing.setLineHeight(round1(0.42 * fontSize_), QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    // Merging changes the line height alone and leaves the blocks' other format properties as they
    // are.
    cursor.mergeBlockFormat(spacing);
    --quietEdits_;
}

void NotebookTextView::setRootMargins()
{
    ++quietEdits_;
    QTextFrame *root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const double top = round1(0.7 * fontSize_);
    // Setting a frame format makes the document lay itself out again, so it is done only when a
    // margin differs.
    if (format.leftMargin() != gutterWidth_ || format.topMargin() != top
        || format.bottomMargin() != top || format.rightMargin() != 0) {
        format.setLeftMargin(gutterWidth_);
        format.setTopMargin(top);
        format.setBottomMargin(top);
        format.setRightMargin(0);
        root->setFrameFormat(format);
    }
    --quietEdits_;
}

double NotebookTextView::viewWidth() const
{
    return viewport()->width();
}

void NotebookTextView::updateGutter()
{
    lineCount_ = document()->blockCount();
    // At least two digits are reserved, so the gutter keeps its width from 1 to 99 lines. With a
    // digit 7 wide and font size 14, that is 2 * 7 + 23.8 = 37.8, rounded up to 38; at 100 lines
    // it becomes 44.8, so 45, and the text shifts right once.
    int digits = 1;
    for (std::int64_t n = lineCount_; n >= 10; n /= 10)
        ++digits;
    const double gutter = std::ceil(std::max(2, digits) * digitAdvance_ + 1.7 * fontSize_);
    if (gutter != gutterWidth_) {
        gutterWidth_ = gutter;
        setRootMargins();
        redrawOverlay();
    }
}

double NotebookTextView::resultsWidth() const
{
    const double width = viewWidth();
    const double preferred = width * resultsFraction_.value_or(defaultResultsFraction);
    // The widest the results may be while the text side keeps its minimum. If, say, the minimum is
    // 100, the view 1000 and the gutter 40, room is 860, and a fraction of 0.3 gives 300. In a
    // view 200 wide room is 60, too little for two minimums, so the 160 beside the gutter is
    // halved to 80.
    const double room = width - gutterWidth_ - minColumnWidth;
    if (room < minColumnWidth)
        return std::max(0.0, round1((width - gutterWidth_) * 0.5));
    return round1(preferred <= minColumnWidth ? minColumnWidth : std::min(room, preferred));
}

double NotebookTextView::dividerX() const
{
    return viewWidth() - resultsWidth();
}

double NotebookTextView::resultsLeft() const
{
    // The inset is 0.8 of the gap that textColumnWidth() leaves on the other side of the divider.
    return dividerX() + round1(0.8 * round1(1.1 * fontSize_));
}

double NotebookTextView::textColumnWidth() const
{
    // The floor of 60 keeps the wrap width usable when the view is narrower than the gutter and
    // results together.
    return std::max(60.0, viewWidth() - gutterWidth_ - resultsWidth() - round1(1.1 * fontSize_));
}

void NotebookTextView::setResultsFraction(std::optional<double> fraction)
{
    if (fraction == resultsFraction_)
        return;
    // Kept as a share of the view, so the column scales with the window; no value means the
    // default share.
    resultsFraction_ = fraction;
    layoutContainer();
    redrawOverlay();
}

void NotebookTextView::setResultsWidth(double width)
{
    const double viewW = viewWidth();
    // Before the view has a width there is nothing to divide by, and the old fraction stays.
    if (!(viewW > 0))
        return;
    // The limits are those of resultsWidth(), applied before storing, so a divider dragged too far
    // is not remembered beyond them. With a minimum of 100, a view of 1000 and a gutter of 40, a
    // width of 5000 is stored as 860 / 1000 = 0.86.
    const double room = viewW - gutterWidth_ - minColumnWidth;
    double clamped;
    if (room < minColumnWidth)
        clamped = std::max(0.0, round1((viewW - gutterWidth_) * 0.5));
    else
        clamped = round1(width <= minColumnWidth ? minColumnWidth : std::min(room, width));
    setResultsFraction(clamped / viewW);
}

void NotebookTextView::layoutContainer()
{
    // Comes first, because textColumnWidth() subtracts the gutter; it also runs during a hold,
    // when only the wrapping is put off.
    updateGutter();
    // The wrap width sets the document's page size, which a hold keeps empty until it ends.
    if (layoutHolds_ > 0)
        return;
    // The gutter is the root frame's left margin, inside the document, so the wrap width has to
    // include it.
    const double wrapWidth = gutterWidth_ + textColumnWidth();
    if (std::abs(lineWrapColumnOrWidth() - wrapWidth) > 0.5)
        setLineWrapColumnOrWidth(static_cast<int>(round1(wrapWidth)));
}

void NotebookTextView::resizeEvent(QResizeEvent *event)
{
    // A caret in view stays in view, in a lower window and when a narrower column wraps more rows
    // above it. The viewport has its new size already, and no frame or scroll bar of its own.
    const bool caretWasVisible = QRect(QPoint(0, 0), event->oldSize()).intersects(cursorRect());
    // The text is wrapped at the new width before the scroll range is set from its height.
    layoutContainer();
    ensureLaidOut();
    QTextEdit::resizeEvent(event);
    placeOverlayScrollBar();
    if (caretWasVisible)
        ensureCursorVisible();
    redrawOverlay();
}

void NotebookTextView::revealScroller()
{
    // With nothing to scroll the bar stays as it is.
    if (overlayScrollBar_->maximum() <= overlayScrollBar_->minimum())
        return;
    overlayScrollBar_->show();
    overlayScrollBar_->raise();
    // Starting a running timer restarts it, so the delay counts from the latest call.
    scrollerHideTimer_.start();
}

void NotebookTextView::setScrollerHideDelay(int milliseconds)
{
    scrollerHideDelay_ = milliseconds;
    scrollerHideTimer_.setInterval(milliseconds);
}

void NotebookTextView::placeOverlayScrollBar()
{
    if (!overlayScrollBar_)
        return;
    const QRect area = viewport()->geometry();
    // QRect::right() is the last pixel inside, so a bar 10 wide starts 9 before it: in a viewport
    // spanning 0 to 799 it covers 790 to 799.
    overlayScrollBar_->setGeometry(area.right() - 9, area.top(), 10, area.height());
    overlayScrollBar_->raise();
}

void NotebookTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
}

double NotebookTextView::contentOffsetY() const
{
    // Document y minus this value is viewport y.
    return verticalScrollBar()->value();
}

// --- Line metrics ----------------------------------------------------------------------------

void NotebookTextView::holdLayout()
{
    // Holds nest: only the outermost saves the page size, since an inner one would save the empty
    // size instead.
    if (layoutHolds_++ > 0)
        return;
    // A document without a page size keeps no layout: changes only forget the old one.
    heldPageSize_ = document()->pageSize();
    document()->setPageSize(QSizeF(0, 0));
}

void NotebookTextView::releaseLayout()
{
    // A release without a hold is ignored, and two holds need two releases before layout resumes.
    if (layoutHolds_ == 0 || --layoutHolds_ > 0)
        return;
    document()->setPageSize(heldPageSize_);
    // The line count, view width or fraction may have changed during the hold, so the gutter and
    // wrapping are worked out afresh.
    layoutContainer();
    redrawOverlay();
}

void NotebookTextView::ensureLaidOut() const
{
    if (layoutHolds_ > 0)
        return;
    const QTextBlock last = document()->lastBlock();
    // Qt lays out a document lazily from the top; asking for the last block's rectangle makes it
    // finish down to the end. During a hold this is skipped.
    document()->documentLayout()->blockBoundingRect(last);
}

double NotebookTextView::firstBaselineOffset() const
{
    const QTextBlock first = document()->firstBlock();
    const QTextLayout *layout = first.layout();
    // A block's length counts its separator, so an empty line has length 1 and takes the font's
    // ascent instead.
    if (first.length() > 1 && layout && layout->lineCount() > 0)
        return layout->lineAt(0).ascent();
    return QFontMetricsF(editorFont_).ascent();
}

NotebookTextView::LineMetric NotebookTextView::metricOf(const QTextBlock &block,
                                                        double firstBaseline) const
{
    // Expects a finished layout. The metric describes only the first row of a wrapped line, in
    // document coordinates, and its rectangle spans the text column however short the text is;
    // textMaxX tells where that row's text ends.
    const double spacing = round1(0.42 * fontSize_);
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
    // The first line's offset serves for other lines too, so baselines keep one distance from
    // their row tops.
    metric.baseline = metric.rect.top() + firstBaseline;
    return metric;
}

std::vector<NotebookTextView::LineMetric> NotebookTextView::lineMetrics() const
{
    ensureLaidOut();
    std::vector<LineMetric> metrics;
    metrics.reserve(static_cast<std::size_t>(document()->blockCount()));
    const double baseline = firstBaselineOffset();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        metrics.push_back(metricOf(block, baseline));
    return metrics;
}

std::vector<NotebookTextView::LineMetric> NotebookTextView::lineMetrics(double top,
                                                                        double bottom) const
{
    ensureLaidOut();
    std::vector<LineMetric> metrics;
    const double baseline = firstBaselineOffset();
    // Blocks stand in document order from top to bottom: find the first one reaching `top`.
    int low = 0;
    int high = document()->blockCount() - 1;
    while (low < high) {
        // Rounded up because low may be set to middle: with low 2 and high 3, rounding down would
        // give 2 again and never end. For block tops 0, 20, 40, 60 and top 45, middle 2 raises low
        // to 2, middle 3 lowers high to 2, and the walk starts at block 2.
        const int middle = (low + high + 1) / 2;
        const QTextBlock block = document()->findBlockByNumber(middle);
        const double blockTop = block.layout() ? block.layout()->position().y() : 0;
        if (blockTop <= top)
            low = middle;
        else
            high = middle - 1;
    }
    for (QTextBlock block = document()->findBlockByNumber(low); block.isValid();
         block = block.next()) {
        LineMetric metric = metricOf(block, baseline);
        if (metric.rect.top() > bottom)
            break;
        // The starting block may be a wrapped line whose first row ends above the range; it is
        // left out.
        if (metric.rect.bottom() >= top)
            metrics.push_back(metric);
    }
    return metrics;
}

std::optional<NotebookTextView::LineMetric> NotebookTextView::lineMetric(std::int64_t line) const
{
    // Lines count from 0; the check also keeps the cast to int below within range.
    if (line < 0 || line >= document()->blockCount())
        return std::nullopt;
    ensureLaidOut();
    return metricOf(document()->findBlockByNumber(static_cast<int>(line)), firstBaselineOffset());
}

// --- Answers ---------------------------------------------------------------------------------

QString NotebookTextView::cacheKey(const QString &text, const QFont &font)
{
    // The text goes last, as it may hold the separator itself.
    return QString::number(static_cast<double>(font.pixelSize()), 'f', 1) + QLatin1Char('|')
           + font.family() + QLatin1Char('|') + QString::number(font.weight()) + QLatin1Char('|')
           + text;
}

QSizeF NotebookTextView::measure(const QString &text, const QFont &font) const
{
    const QString key = cacheKey(text, font);
    auto found = sizeCache_.find(key);
    if (found != sizeCache_.end())
        return found->second;
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    // The cache is emptied whole once past 4000 entries, which bounds it without tracking use.
    if (sizeCache_.size() > 4000)
        sizeCache_.clear();
    sizeCache_.emplace(key, size);
    return size;
}

QString NotebookTextView::truncate(const QString &text, const QFont &font, double width) const
{
    if (measure(text, font).width() <= width)
        return text;
    static const QString ellipsis(QChar(0x2026));
    std::vector<qsizetype> boundaries; // ends of the user-perceived characters
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        boundaries.push_back(next);
    // A single character that does not fit cannot be shortened, so the ellipsis stands alone, even
    // if it is wider than the room.
    if (boundaries.size() < 2)
        return ellipsis;
    // The longest run of whole characters that fits with the ellipsis; a longer prefix is never
    // narrower, so a binary search finds it in a few measurements even for a very long answer.
    std::size_t low = 0; // characters known to fit (0 always does: the ellipsis alone)
    // The whole text is known not to fit, so at least one character goes. If three of five fit
    // with the ellipsis, keep runs 2 (fits), 3 (fits), 4 (too wide), and low ends at 3.
    std::size_t high = boundaries.size() - 1;
    while (low < high) {
        const std::size_t keep = (low + high + 1) / 2;
        const QString candidate = text.left(boundaries[keep - 1]) + ellipsis;
        // Measured directly, so that trial prefixes do not fill the size cache.
        if (QFontMetricsF(font).horizontalAdvance(candidate) <= width)
            low = keep;
        else
            high = keep - 1;
    }
    return low == 0 ? ellipsis : text.left(boundaries[low - 1]) + ellipsis;
}

QString NotebookTextView::singleRow(const QString &text)
{
    // An answer or error quoting a line break of the sheet would otherwise be set on two rows.
    static const QChar returnSymbol(0x23CE);
    // Characters are replaced one for one, so the length stays the same and "\r\n" becomes two
    // symbols.
    QString row = text;
    for (QChar &character : row) {
        const char16_t unit = character.unicode();
        if (unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029 || unit == 0x0B
            || unit == 0x0C || unit == 0x85)
            character = returnSymbol;
    }
    return row;
}

NotebookTextView::ResultLayout NotebookTextView::resultLayout(const ResultItem &item,
                                                              const LineMetric &metric) const
{
    ResultLayout layout;
    layout.font = item.isError ? smallFont_ : editorFont_;
    const double left = resultsLeft();
    const double right = viewWidth() - round1(1.2 * fontSize_);
    layout.text = truncate(singleRow(item.text), layout.font, std::max(1.0, right - left));
    const double width = measure(layout.text, layout.font).width();
    // Right-aligned, but never starting left of the column. With left 600 and right 780, an answer
    // 50 wide starts at 730.
    const double x = std::max(left, right - width);
    const QFontMetricsF metrics(layout.font);
    // The top is the line's baseline less this font's own ascent, so an error in the small font
    // still sits level with the text.
    layout.rect = QRectF(x, metric.baseline - metrics.ascent(), width,
                         std::ceil(metrics.ascent() + metrics.descent()));
    return layout;
}

std::optional<QRectF> NotebookTextView::resultRect(std::int64_t line) const
{
    auto found = items_.find(line);
    // Errors have no answer rectangle, though isTruncated() does look at them.
    if (found == items_.end() || found->second.isError)
        return std::nullopt;
    const auto metric = lineMetric(line);
    if (!metric)
        return std::nullopt;
    return resultLayout(found->second, *metric).rect;
}

bool NotebookTextView::isTruncated(std::int64_t line) const
{
    auto found = items_.find(line);
    if (found == items_.end())
        return false;
    const auto metric = lineMetric(line);
    if (!metric)
        return false;
    // Compared with the single-row form, since a replaced line break alone is not a truncation.
    return resultLayout(found->second, *metric).text != singleRow(found->second.text);
}

QRectF NotebookTextView::pillRect(const QRectF &answerRect) const
{
    const double padX = round1(0.5 * fontSize_);
    const double padY = round1(0.15 * fontSize_);
    QRectF pill = answerRect.adjusted(-padX, -padY, padX, padY);
    const double leftLimit = dividerX() + 3;
    // setLeft() moves only the left edge, so the pill narrows rather than shifts: with the divider
    // at 600, an answer at 604 and padding 7, the edge goes from 597 to 603.
    if (pill.left() < leftLimit)
        pill.setLeft(leftLimit);
    // Worked out after the left edge is final; the right edge stops 2 short of the view's.
    pill.setWidth(std::min(pill.width(), viewWidth() - 2 - pill.left()));
    return pill;
}

} // namespace devev
