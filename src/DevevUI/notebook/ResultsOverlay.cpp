#include "notebook/ResultsOverlay.h"

#include "chrome/TranslucentFill.h"
#include "commands/KeyEquivalent.h"
#include "notebook/FeedbackTimes.h"
#include "notebook/NotebookTextView.h"
#include "notebook/PixelRounding.h"
#include "platform/Scheduler.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace devev {

namespace {

using pixels::round1;

} // namespace

ResultsOverlay::ResultsOverlay(NotebookTextView &view)
    : view_(view)
    , scheduler_(std::make_shared<platform::QtScheduler>())
{ }

ResultsOverlay::~ResultsOverlay() = default;

ResultsOverlay::TextKey::TextKey(const QString &text, const QFont &font)
    : text(text)
    , family(font.family())
    , pixelSize(font.pixelSize())
    , weight(font.weight())
{ }

std::size_t ResultsOverlay::TextKeyHash::operator()(const TextKey &key) const noexcept
{
    return qHashMulti(0, key.text, key.family, key.pixelSize, key.weight);
}

std::size_t ResultsOverlay::TruncationKeyHash::operator()(const TruncationKey &key) const noexcept
{
    return TextKeyHash()(key.text) ^ std::hash<long>()(key.width);
}

const LineGeometry &ResultsOverlay::geometry() const
{
    return view_.lineGeometry();
}

// --- Answers and hint ------------------------------------------------------------------------

void ResultsOverlay::setAnswerSource(AnswerSource source)
{
    source_ = std::move(source);
    fixed_.reset();
    redraw();
}

std::optional<ShownAnswer> ResultsOverlay::answerAt(std::int64_t line) const
{
    if (fixed_) {
        const auto found = fixed_->find(line);
        if (found == fixed_->end())
            return std::nullopt;
        return found->second;
    }
    return source_ ? source_(line) : std::nullopt;
}

ShownAnswerMap ResultsOverlay::items() const
{
    if (fixed_)
        return *fixed_;
    ShownAnswerMap answers;
    const int count = view_.document()->blockCount();
    for (std::int64_t line = 0; line < count; ++line) {
        if (auto answer = answerAt(line))
            answers.emplace_hint(answers.end(), line, std::move(*answer));
    }
    return answers;
}

void ResultsOverlay::setItems(const ShownAnswerMap &items)
{
    const ShownAnswerMap before = this->items();
    fixed_ = items;
    if (items == before)
        return;
    // The lines whose answer appears, goes or changes.
    std::vector<std::int64_t> changed;
    auto was = before.cbegin();
    auto now = items.cbegin();
    while (was != before.cend() || now != items.cend()) {
        if (now == items.cend() || (was != before.cend() && was->first < now->first)) {
            changed.push_back((was++)->first);
        } else if (was == before.cend() || now->first < was->first) {
            changed.push_back((now++)->first);
        } else {
            if (!(was->second == now->second))
                changed.push_back(was->first);
            ++was;
            ++now;
        }
    }
    forgetHoverWithoutAnswer();
    redrawLines(changed);
}

void ResultsOverlay::applyChange(const ShownAnswersChange &change)
{
    fixed_.reset();
    forgetHoverWithoutAnswer();
    // Lines that came or went move every row below them.
    if (change.whole || change.removed != change.inserted)
        redraw();
    else
        redrawLines(change.lines);
}

void ResultsOverlay::forgetHoverWithoutAnswer()
{
    if (hoveredLine_) {
        const auto answer = answerAt(*hoveredLine_);
        if (!answer || answer->isError)
            hoveredLine_.reset();
    }
}

void ResultsOverlay::redrawLines(const std::vector<std::int64_t> &lines)
{
    if (lines.size() > 64) {
        redraw();
        return;
    }
    for (const std::int64_t line : lines)
        redrawLine(line);
}

void ResultsOverlay::setHint(QStringList hint)
{
    hint_ = std::move(hint);
    redraw();
}

// --- Placing answers -------------------------------------------------------------------------

QSizeF ResultsOverlay::measure(const QString &text, const QFont &font) const
{
    const TextKey key(text, font);
    auto found = sizeCache_.find(key);
    if (found != sizeCache_.end())
        return found->second;
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    if (sizeCache_.size() > 4000)
        sizeCache_.clear();
    sizeCache_.emplace(key, size);
    return size;
}

QString ResultsOverlay::truncate(const QString &text, const QFont &font, double width) const
{
    if (measure(text, font).width() <= width)
        return text;
    // A shortened answer is drawn again with every repaint of its row: it is worked out once
    // for its column's width.
    const TruncationKey key{TextKey(text, font), std::lround(width * 64)};
    if (const auto found = truncationCache_.find(key); found != truncationCache_.end())
        return found->second;
    if (truncationCache_.size() > 4000)
        truncationCache_.clear();
    return truncationCache_.emplace(key, shortened(text, font, width)).first->second;
}

QString ResultsOverlay::shortened(const QString &text, const QFont &font, double width) const
{
    static const QString ellipsis(QChar(0x2026));
    std::vector<qsizetype> boundaries; // ends of the user-perceived characters
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        boundaries.push_back(next);
    if (boundaries.size() < 2)
        return ellipsis;
    // The longest run of whole characters that fits with the ellipsis; a longer prefix is never
    // narrower, so a binary search finds it in a few measurements even for a very long answer.
    std::size_t low = 0; // characters known to fit (0 always does: the ellipsis alone)
    std::size_t high = boundaries.size() - 1;
    while (low < high) {
        const std::size_t keep = (low + high + 1) / 2;
        const QString candidate = text.left(boundaries[keep - 1]) + ellipsis;
        if (QFontMetricsF(font).horizontalAdvance(candidate) <= width)
            low = keep;
        else
            high = keep - 1;
    }
    return low == 0 ? ellipsis : text.left(boundaries[low - 1]) + ellipsis;
}

QString ResultsOverlay::singleRow(const QString &text)
{
    // An answer or error quoting a line break of the sheet would otherwise be set on two rows.
    static const QChar returnSymbol(0x23CE);
    const auto breaksLine = [](QChar character) {
        const char16_t unit = character.unicode();
        return unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029 || unit == 0x0B
               || unit == 0x0C || unit == 0x85;
    };
    // Nearly every answer has none: it is returned as it is, without a copy.
    if (std::none_of(text.cbegin(), text.cend(), breaksLine))
        return text;
    QString row = text;
    for (QChar &character : row) {
        if (breaksLine(character))
            character = returnSymbol;
    }
    return row;
}

ResultsOverlay::ResultLayout ResultsOverlay::resultLayout(const ResultItem &item,
                                                          const LineMetric &metric) const
{
    const LineGeometry &lines = geometry();
    ResultLayout layout;
    layout.font = item.isError ? lines.smallFont() : lines.editorFont();
    const double left = lines.resultsLeft();
    const double right = lines.viewWidth() - round1(1.2 * lines.fontSize());
    layout.text = truncate(singleRow(item.text), layout.font, std::max(1.0, right - left));
    const double width = measure(layout.text, layout.font).width();
    const double x = std::max(left, right - width);
    const QFontMetricsF metrics(layout.font);
    layout.rect = QRectF(x, metric.baseline - metrics.ascent(), width,
                         std::ceil(metrics.ascent() + metrics.descent()));
    return layout;
}

std::optional<QRectF> ResultsOverlay::resultRect(std::int64_t line) const
{
    const auto answer = answerAt(line);
    if (!answer || answer->isError)
        return std::nullopt;
    const auto metric = geometry().lineMetric(line);
    if (!metric)
        return std::nullopt;
    return resultLayout(*answer, *metric).rect;
}

bool ResultsOverlay::isTruncated(std::int64_t line) const
{
    const auto answer = answerAt(line);
    if (!answer)
        return false;
    const auto metric = geometry().lineMetric(line);
    if (!metric)
        return false;
    return resultLayout(*answer, *metric).text != singleRow(answer->text);
}

QRectF ResultsOverlay::pillRect(const QRectF &answerRect) const
{
    const LineGeometry &lines = geometry();
    const double padX = round1(0.5 * lines.fontSize());
    const double padY = round1(0.15 * lines.fontSize());
    QRectF pill = answerRect.adjusted(-padX, -padY, padX, padY);
    const double leftLimit = lines.dividerX() + 3;
    if (pill.left() < leftLimit)
        pill.setLeft(leftLimit);
    pill.setWidth(std::min(pill.width(), lines.viewWidth() - 2 - pill.left()));
    return pill;
}

QRectF ResultsOverlay::resultHitBox(const ResultLayout &layout, const LineMetric &metric) const
{
    const QRectF &answer = layout.rect;
    const double height
        = std::max(answer.height(), metric.rect.height() - 0.5 * geometry().lineSpacing());
    return {answer.left() - 6, metric.rect.top(), answer.width() + 12, height};
}

std::optional<std::int64_t> ResultsOverlay::resultLine(const QPointF &point) const
{
    const LineGeometry &lines = geometry();
    // A hit box spans at most its line's first row, which starts at most a row above the point.
    const double reach = 2 * QFontMetricsF(lines.editorFont()).height() + lines.fontSize();
    for (const LineMetric &metric : lines.lineMetrics(point.y() - reach, point.y())) {
        const auto answer = answerAt(metric.index);
        if (!answer || answer->isError)
            continue;
        if (resultHitBox(resultLayout(*answer, metric), metric).contains(point))
            return metric.index;
    }
    return std::nullopt;
}

bool ResultsOverlay::isNearDivider(const QPointF &point) const
{
    const LineGeometry &lines = geometry();
    const double top = view_.contentOffsetY();
    const bool inside = point.x() >= 0 && point.x() <= lines.viewWidth() && point.y() >= top
                        && point.y() <= top + view_.viewport()->height();
    return inside && std::abs(point.x() - lines.dividerX()) <= dividerReach;
}

// --- Pointer state ---------------------------------------------------------------------------

void ResultsOverlay::setHoveredLine(std::optional<std::int64_t> line)
{
    if (line == hoveredLine_)
        return;
    if (hoveredLine_)
        redrawLine(*hoveredLine_);
    hoveredLine_ = line;
    if (hoveredLine_)
        redrawLine(*hoveredLine_);
}

void ResultsOverlay::setDraggingDivider(bool dragging)
{
    if (dragging == draggingDivider_)
        return;
    draggingDivider_ = dragging;
    redraw();
}

void ResultsOverlay::setScheduler(std::shared_ptr<platform::Scheduler> scheduler)
{
    if (scheduler)
        scheduler_ = std::move(scheduler);
}

void ResultsOverlay::showPillFeedback(PillFeedback feedback, std::int64_t line)
{
    if (pillFeedback_)
        redrawLine(pillFeedback_->first);
    pillFeedback_ = std::make_pair(line, feedback);
    redrawLine(line);
    const std::int64_t token = ++feedbackToken_;
    const auto duration
        = feedback == PillFeedback::inserted ? feedback::insertedPill : feedback::copiedPill;
    scheduler_->after(duration, &view_, [this, token, line] {
        if (feedbackToken_ != token)
            return;
        pillFeedback_.reset();
        redrawLine(line);
    });
}

std::optional<QColor> ResultsOverlay::pillColor(std::int64_t line) const
{
    const auto answer = answerAt(line);
    if (!answer || answer->isError)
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

// --- Tips ------------------------------------------------------------------------------------

QString ResultsOverlay::tooltip(const ResultItem &item, std::int64_t line, bool shortened)
{
    if (item.isError)
        return item.text;
    const QString help
        = keys::linuxText(u"⌥ + click to copy · Click to insert line") + QString::number(line + 1);
    return shortened ? item.text + QLatin1Char('\n') + help : help;
}

QString ResultsOverlay::tooltipText(const QPointF &contentPoint) const
{
    for (const LineMetric &metric : geometry().lineMetrics(contentPoint.y(), contentPoint.y())) {
        if (contentPoint.y() < metric.rect.top() || contentPoint.y() >= metric.rect.bottom())
            continue;
        const auto answer = answerAt(metric.index);
        if (!answer)
            continue;
        const ResultItem &item = *answer;
        const ResultLayout layout = resultLayout(item, metric);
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

// --- Drawing ---------------------------------------------------------------------------------

void ResultsOverlay::redraw()
{
    view_.viewport()->update();
}

void ResultsOverlay::redrawLine(std::int64_t line)
{
    const LineGeometry &lines = geometry();
    // The line's rows across the whole width, with room for a pill's padding; found without
    // laying the line out, as an answer off screen may change too.
    const auto band = lines.lineBand(line);
    if (!band) {
        redraw();
        return;
    }
    const double pad = round1(0.15 * lines.fontSize()) + 1;
    const double offset = view_.contentOffsetY();
    const QRectF area(0, band->first - pad - offset, lines.viewWidth(),
                      band->second - band->first + 2 * pad);
    if (area.bottom() < 0 || area.top() > view_.viewport()->height())
        return;
    view_.viewport()->update(area.toAlignedRect());
}

void ResultsOverlay::clearCaches()
{
    sizeCache_.clear();
    shapedCache_.clear();
    truncationCache_.clear();
}

ResultsOverlay::Shape ResultsOverlay::currentShape() const
{
    const LineGeometry &lines = geometry();
    return {lines.lineCount(), lines.gutterWidth(), view_.sheetLayout().contentHeight(),
            view_.text().isEmpty()};
}

void ResultsOverlay::followEdit()
{
    const Shape shape = currentShape();
    if (shape != shape_) {
        shape_ = shape;
        redraw();
    }
}

void ResultsOverlay::drawText(QPainter &painter, double x, double baseline, const QString &text,
                              const QFont &font) const
{
    const TextKey key(text, font);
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
    painter.drawStaticText(QPointF(x, baseline - QFontMetricsF(font).ascent()), found->second);
}

void ResultsOverlay::draw(QPainter &painter, const QRectF &dirty) const
{
    const LineGeometry &lines = geometry();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    fillTranslucent(painter, QRectF(round1(lines.dividerX()), dirty.top(), 1, dirty.height()),
                    draggingDivider_ ? Theme::muted() : Theme::divider());

    const std::vector<LineMetric> metrics
        = lines.lineMetrics(dirty.top() - reachAbove, dirty.bottom() + 40);
    const double numberRight = lines.gutterWidth() - round1(0.9 * lines.fontSize());
    for (const LineMetric &metric : metrics) {
        const QString label = QString::number(metric.index + 1);
        painter.setPen(Theme::muted());
        drawText(painter, numberRight - label.size() * lines.digitAdvance(), metric.baseline, label,
                 lines.smallFont());

        const auto answer = answerAt(metric.index);
        if (!answer)
            continue;
        const ResultLayout layout = resultLayout(*answer, metric);
        QColor textColor = answer->isError ? Theme::error() : Theme::result();
        if (const auto pill = pillColor(metric.index)) {
            const QRectF box = pillRect(layout.rect);
            painter.setPen(Qt::NoPen);
            painter.setBrush(*pill);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            textColor = Theme::ink();
        }
        painter.setPen(textColor);
        drawText(painter, layout.rect.left(), metric.baseline, layout.text, layout.font);
    }

    // The hint invites typing: a read-only sheet takes none.
    if (view_.text().isEmpty() && !hint_.isEmpty() && !view_.isReadOnly()) {
        const auto first = lines.lineMetric(0);
        if (!first)
            return;
        painter.setPen(Theme::withAlpha(Theme::muted(), 0.55));
        for (qsizetype i = 0; i < hint_.size(); ++i) {
            const double baseline = i * first->rect.height() + first->baseline;
            drawText(painter, first->rect.left() + 2, baseline, hint_[i], lines.editorFont());
        }
    }
}

} // namespace devev
