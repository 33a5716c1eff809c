/*
 * Gives the text its colours through format ranges on the block layouts, and paints the answers,
 * line numbers, divider and hint over it. The setters for answers, hover, hint, divider drag and
 * pill feedback store their state and schedule a repaint of the rows concerned, or of the whole
 * viewport when that is simpler or a row's geometry can't be had. paintEvent then lets the text
 * edit draw first and draws the overlay from that state in content coordinates, which are viewport
 * coordinates plus the scroll offset. Tooltips use the same line metrics and result layouts as the
 * drawing, so they match what is on screen.
 */
#include "commands/KeyEquivalent.h"
#include "notebook/FeedbackTimes.h"
#include "notebook/NotebookTextView.h"
#include "platform/Scheduler.h"
#include "theme/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

// What the editor draws besides its text: the colours of the text, and over it the divider, the
// line numbers, the answers with their pills and the hint.

namespace devev {

namespace {

double round1(double x)
{
    return Theme::roundHalfAway(x);
}

} // namespace

// --- Colours ---------------------------------------------------------------------------------

namespace {

const QTextCharFormat &roleFormat(Role role)
{
    // Built once, on first use, and indexed by the role's number, so the array must have an entry
    // for every Role value: a role numbered 9 or more would read past its end. The theme's colours
    // are taken at that moment and kept.
    static const std::array<QTextCharFormat, 9> formats = [] {
        std::array<QTextCharFormat, 9> result;
        for (int i = 0; i < 9; ++i) {
            const Role role = static_cast<Role>(i);
            result[i].setForeground(Theme::color(role));
            if (role == Role::ref) {
                result[i].setFontUnderline(true);
                result[i].setUnderlineStyle(QTextCharFormat::SingleUnderline);
                result[i].setUnderlineColor(Theme::withAlpha(Theme::ref(), 0.6));
            }
        }
        return result;
    }();
    return formats[static_cast<std::size_t>(role)];
}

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

const QTextCharFormat &plainFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat result;
        result.setForeground(Theme::plain());
        return result;
    }();
    return format;
}

} // namespace

// Answers from a table filled as characters are met, because colouring asks this for every
// character of every line. The table's answers hold only for the rawEditorFont_ they were asked
// of.
bool NotebookTextView::editorFontHas(char32_t codePoint) const
{
    // ASCII is in every editor font; its control characters draw nothing anyway.
    if (codePoint < 0x7F)
        return true;
    // The table covers code points up to 0xFFFF, so those above it are asked of the font each
    // time.
    if (codePoint > 0xFFFF)
        return rawEditorFont_.supportsCharacter(codePoint);
    if (glyphCoverage_.empty())
        glyphCoverage_.assign(0x10000, 0);
    // One byte per code point: 0 is not yet asked, 1 is in the font, 2 is missing. A missing
    // letter is therefore remembered too and not looked up again.
    std::uint8_t &known = glyphCoverage_[codePoint];
    if (known == 0)
        known = rawEditorFont_.supportsCharacter(codePoint) ? 1 : 2;
    return known == 1;
}

// Appends one range for each unbroken run of characters the editor font lacks, in line-relative
// units. In a line of four characters whose middle two are missing, the run opens at 1 and closes
// at 3, giving the range {1, 2}.
void NotebookTextView::appendFallbackRanges(int position, int length,
                                            QList<QTextLayout::FormatRange> &formats) const
{
    // The characters are read straight from shadow_, so a block that reaches beyond it gets no
    // fallback ranges rather than a read out of bounds.
    if (position < 0 || position + length > shadow_.size())
        return;
    const QChar *line = shadow_.constData() + position;
    int runStart = -1;
    for (int i = 0; i < length;) {
        char32_t codePoint = line[i].unicode();
        int width = 1;
        // A surrogate pair is looked up as one code point and stepped over whole, so a range never
        // splits it. A lone surrogate is looked up by itself.
        if (line[i].isHighSurrogate() && i + 1 < length && line[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(line[i], line[i + 1]);
            width = 2;
        }
        const bool missing = codePoint != QChar::LineSeparator && !editorFontHas(codePoint);
        if (missing && runStart < 0)
            runStart = i;
        if (!missing && runStart >= 0) {
            formats.append({runStart, i - runStart, fallbackFormat()});
            runStart = -1;
        }
        i += width;
    }
    // A run that lasts to the end of the line has no following character to close it.
    if (runStart >= 0)
        formats.append({runStart, length - runStart, fallbackFormat()});
}

// Rebuilds every block's ranges in the order plain, roles, fallback. Where ranges overlap Qt
// merges them with the later one winning, so a role's colour replaces the plain one, while the
// fallback, which sets only the weight, leaves the colour alone.
void NotebookTextView::setLineColors(const std::vector<std::vector<Span>> &spansByLine)
{
    std::size_t line = 0;
    QList<QTextLayout::FormatRange> formats;
    int dirtyStart = -1;
    int dirtyEnd = -1;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++line) {
        formats.clear();
        // A block's length counts its separator, which takes no colour.
        const int length = block.length() - 1;
        if (length > 0) {
            formats.append({0, length, plainFormat()});
            if (line < spansByLine.size()) {
                for (const Span &span : spansByLine[line]) {
                    // Spans are cut to the line. In a line of 5, a span at 3 of length 10 becomes
                    // 3 to 5, and one at 7 collapses to 5 to 5 and is dropped.
                    const int start = std::clamp(span.start, 0, length);
                    const int end = std::clamp(span.start + span.length, start, length);
                    if (end > start)
                        formats.append({start, end - start, roleFormat(span.role)});
                }
            }
            appendFallbackRanges(block.position(), length, formats);
        }
        // Lines whose ranges came out the same are left alone, which keeps the stretch to lay out
        // again small.
        QTextLayout *layout = block.layout();
        if (!layout || layout->formats() == formats)
            continue;
        layout->setFormats(formats);
        if (dirtyStart < 0)
            dirtyStart = block.position();
        dirtyEnd = block.position() + block.length();
    }
    // One layout pass over every recoloured line: a pass per line would lay out the rest of the
    // sheet again each time, so opening a sheet would cost the square of its length.
    if (dirtyStart >= 0)
        document()->markContentsDirty(dirtyStart, dirtyEnd - dirtyStart);
}

// --- Answers and hint ------------------------------------------------------------------------

void NotebookTextView::setItems(std::map<std::int64_t, ResultItem> items)
{
    if (items == items_)
        return;
    // The lines whose answer appears, goes or changes.
    std::vector<std::int64_t> changed;
    // Walks both maps together, which works because they are sorted by line. From lines {1, 3} to
    // {2, 3} it notes 1 as gone and 2 as new, and 3 only if its answer differs.
    auto before = items_.cbegin();
    auto after = items.cbegin();
    while (before != items_.cend() || after != items.cend()) {
        if (after == items.cend() || (before != items_.cend() && before->first < after->first)) {
            changed.push_back((before++)->first);
        } else if (before == items_.cend() || after->first < before->first) {
            changed.push_back((after++)->first);
        } else {
            if (!(before->second == after->second))
                changed.push_back(before->first);
            ++before;
            ++after;
        }
    }
    items_ = std::move(items);
    // An answer that has just gone or turned into an error is already among the changed lines, so
    // the hover is cleared directly, without a redraw of its own.
    if (hoveredLine_) {
        auto found = items_.find(*hoveredLine_);
        if (found == items_.end() || found->second.isError)
            hoveredLine_.reset();
    }
    // With this many rows, one repaint of the viewport replaces a geometry lookup for each.
    if (changed.size() > 64) {
        redrawOverlay();
        return;
    }
    for (const std::int64_t line : changed)
        redrawLine(line);
}

void NotebookTextView::setHint(QStringList hint)
{
    hint_ = std::move(hint);
    redrawOverlay();
}

void NotebookTextView::setHoveredLine(std::optional<std::int64_t> line)
{
    if (line == hoveredLine_)
        return;
    // Both rows need a redraw: the old one loses its pill and the new one gains it.
    if (hoveredLine_)
        redrawLine(*hoveredLine_);
    hoveredLine_ = line;
    if (hoveredLine_)
        redrawLine(*hoveredLine_);
}

void NotebookTextView::setDraggingDivider(bool dragging)
{
    if (dragging == draggingDivider_)
        return;
    draggingDivider_ = dragging;
    redrawOverlay();
}

// Shows the feedback on one line at a time. The row that had it is redrawn as well, and since
// update() only schedules painting, that row is painted after the new value is set.
void NotebookTextView::showPillFeedback(PillFeedback feedback, std::int64_t line)
{
    if (pillFeedback_)
        redrawLine(pillFeedback_->first);
    pillFeedback_ = std::make_pair(line, feedback);
    redrawLine(line);
    const std::int64_t token = ++feedbackToken_;
    const auto duration
        = feedback == PillFeedback::inserted ? feedback::insertedPill : feedback::copiedPill;
    scheduler_->after(duration, this, [this, token, line] {
        if (feedbackToken_ != token)
            return;
        pillFeedback_.reset();
        redrawLine(line);
    });
}

// Feedback takes precedence over hover, and a line with an error or no answer has no pill at all.
std::optional<QColor> NotebookTextView::pillColor(std::int64_t line) const
{
    auto found = items_.find(line);
    if (found == items_.end() || found->second.isError)
        return std::nullopt;
    if (pillFeedback_ && pillFeedback_->first == line) {
        if (pillFeedback_->second == PillFeedback::copied)
            return Theme::copied();
        return Theme::withAlpha(Theme::lime(), Theme::pressedAlpha);
    }
    if (hoveredLine_ == line)
        return Theme::lime();
    return std::nullopt;
}

void NotebookTextView::redrawOverlay()
{
    viewport()->update();
}

void NotebookTextView::redrawLine(std::int64_t line)
{
    // While layoutHolds_ is above zero the line's geometry is not asked for; the whole viewport is
    // repainted instead.
    if (layoutHolds_ > 0) {
        redrawOverlay();
        return;
    }
    const auto metric = lineMetric(line);
    if (!metric) {
        redrawOverlay();
        return;
    }
    // The row across the whole width, with room for a pill's padding.
    const double pad = round1(0.15 * fontSize_) + 1;
    // Converts the row from content to viewport coordinates. At font size 20 the pad is 3 + 1 = 4,
    // so the band reaches 4 above and below the row, and toAlignedRect rounds it outwards.
    const QRectF band(0, metric->rect.top() - pad - contentOffsetY(), viewWidth(),
                      metric->rect.height() + 2 * pad);
    viewport()->update(band.toAlignedRect());
}

// --- Tips --------------------------------------------------------------------------------------

QString NotebookTextView::tooltip(const ResultItem &item, std::int64_t line, bool shortened)
{
    if (item.isError)
        return item.text;
    const QString help
        = keys::linuxText(u"⌥ + click to copy · Click to insert line") + QString::number(line + 1);
    return shortened ? item.text + QLatin1Char('\n') + help : help;
}

QString NotebookTextView::tooltipText(const QPointF &contentPoint) const
{
    for (const LineMetric &metric : lineMetrics(contentPoint.y(), contentPoint.y())) {
        // The top edge belongs to the row and the bottom edge does not, so a point on the border
        // of two adjoining rows matches just the lower one.
        if (contentPoint.y() < metric.rect.top() || contentPoint.y() >= metric.rect.bottom())
            continue;
        auto found = items_.find(metric.index);
        if (found == items_.end())
            continue;
        const ResultItem &item = found->second;
        const ResultLayout layout = resultLayout(item, metric);
        // Compared with singleRow(item.text), not with the raw text, so that what singleRow itself
        // alters does not count as shortening.
        const bool shortened = layout.text != singleRow(item.text);
        // An answer's tip belongs to its button; an error's only to a shortened error's text.
        if (item.isError && !shortened)
            return {};
        const QRectF area
            = item.isError ? layout.rect.adjusted(-2, -2, 2, 2) : resultHitBox(layout, metric);
        if (!area.contains(contentPoint))
            return {};
        return tooltip(item, metric.index, shortened);
    }
    return {};
}

bool NotebookTextView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        setHoveredLine(std::nullopt);
    if (event->type() != QEvent::ToolTip)
        return QTextEdit::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString text = tooltipText(QPointF(help->pos()) + QPointF(0, contentOffsetY()));
    // Hides a tip still showing from another spot. The event counts as handled either way, so the
    // text edit's own tooltip handling never runs.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // As plain text: an error can quote whatever the sheet holds.
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text), viewport());
    }
    return true;
}

// --- Drawing ---------------------------------------------------------------------------------

void NotebookTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // Created after the base class has finished, since a widget can have only one active painter
    // at a time; this order also puts the overlay above the text.
    QPainter painter(viewport());
    const double offset = contentOffsetY();
    painter.translate(0, -offset);
    drawOverlay(painter, QRectF(event->rect()).translated(0, offset));
}

// Draws from a cache of laid-out texts keyed by text and font, because the same numbers and
// answers are drawn again on every repaint. Past 4000 entries the cache is emptied whole, which
// bounds its memory.
void NotebookTextView::drawText(QPainter &painter, double x, double baseline, const QString &text,
                                const QFont &font) const
{
    const QString key = cacheKey(text, font);
    auto found = shapedCache_.find(key);
    if (found == shapedCache_.end()) {
        if (shapedCache_.size() > 4000)
            shapedCache_.clear();
        QStaticText shaped(text);
        shaped.setTextFormat(Qt::PlainText);
        shaped.setPerformanceHint(QStaticText::AggressiveCaching);
        shaped.prepare(QTransform(), font);
        found = shapedCache_.emplace(key, std::move(shaped)).first;
    }
    painter.setFont(font);
    // Static text is placed by its top left corner, so the ascent is taken off to put the text on
    // the baseline.
    painter.drawStaticText(QPointF(x, baseline - QFontMetricsF(font).ascent()), found->second);
}

void NotebookTextView::drawOverlay(QPainter &painter, const QRectF &dirty) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.fillRect(QRectF(round1(dividerX()), dirty.top(), 1, dirty.height()),
                     draggingDivider_ ? Theme::muted() : Theme::divider());

    // The 40 extra on either side brings in rows just outside the dirty area whose drawing may
    // reach into it.
    const std::vector<LineMetric> metrics = lineMetrics(dirty.top() - 40, dirty.bottom() + 40);
    const double numberRight = gutterWidth_ - round1(0.9 * fontSize_);
    for (const LineMetric &metric : metrics) {
        const QString label = QString::number(metric.index + 1);
        painter.setPen(Theme::muted());
        // Right-aligns the number by counting digits: with the right edge at 40 and an advance of
        // 8, "120" starts at 16.
        drawText(painter, numberRight - label.size() * digitAdvance_, metric.baseline, label,
                 smallFont_);

        auto found = items_.find(metric.index);
        if (found == items_.end())
            continue;
        const ResultLayout layout = resultLayout(found->second, metric);
        QColor textColor = found->second.isError ? Theme::error() : Theme::result();
        if (const auto pill = pillColor(metric.index)) {
            const QRectF box = pillRect(layout.rect);
            painter.setPen(Qt::NoPen);
            painter.setBrush(*pill);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            // The pill is painted before its text, which then changes to the ink colour, for
            // errors never, as they have no pill.
            textColor = Theme::ink();
        }
        painter.setPen(textColor);
        drawText(painter, layout.rect.left(), metric.baseline, layout.text, layout.font);
    }

    if (shadow_.isEmpty() && !hint_.isEmpty()) {
        const auto first = lineMetric(0);
        if (!first)
            return;
        painter.setPen(Theme::withAlpha(Theme::muted(), 0.55));
        for (qsizetype i = 0; i < hint_.size(); ++i) {
            // Every hint row borrows the first line's height: with height 24 and baseline 18, the
            // rows stand at 18, 42 and 66.
            const double baseline = i * first->rect.height() + first->baseline;
            drawText(painter, first->rect.left() + 2, baseline, hint_[i], editorFont_);
        }
    }
}

} // namespace devev
