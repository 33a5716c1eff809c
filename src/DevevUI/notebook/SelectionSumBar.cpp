/*
 * Paints the bar and its fields and turns the statistics into their texts. show() gives each field
 * a caption and a value; the field's size hint then tells the row layout how much width both texts
 * want, and its paintEvent() elides whatever does not fit the width it got. Measuring and painting
 * take their fonts from the same two functions, so a field given its full hint shows its text
 * whole. The bar itself paints only the rounded ground behind its child widgets.
 */
#include "notebook/SelectionSumBar.h"

#include "chrome/AccessibleGroup.h"
#include "chrome/LimePillButton.h"
#include "theme/Theme.h"

#include <cmath>

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace devev {

namespace {

// Made on the first call, not at program start, because Qt's fonts need the application object to
// exist.
const QFont &captionFont()
{
    static const QFont font = Theme::systemFont(11, QFont::Medium);
    return font;
}

const QFont &valueFont()
{
    static const QFont font = Theme::monospacedDigitFont(13, QFont::Medium);
    return font;
}

} // namespace

StatField::StatField(QWidget *parent)
    : QWidget(parent)
{
    // It gives way before the button does.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatField::setStat(const QString &caption, const QString &value)
{
    caption_ = caption;
    value_ = value;
    setAccessibleName(text());
    // The size hint follows the texts, so the layout has to ask for it again; a repaint alone
    // would keep the old width.
    updateGeometry();
    update();
}

QString StatField::text() const
{
    return caption_ + QLatin1Char(' ') + value_;
}

QSize StatField::sizeHint() const
{
    // The gap is a space in the caption's font, as in paintEvent(). The sum is rounded up below,
    // 41.2 to 42, since a lost fraction would be enough to elide the value.
    const double width = QFontMetricsF(captionFont()).horizontalAdvance(caption_ + QLatin1Char(' '))
                         + QFontMetricsF(valueFont()).horizontalAdvance(value_);
    const double height
        = std::max(QFontMetricsF(captionFont()).height(), QFontMetricsF(valueFont()).height());
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize StatField::minimumSizeHint() const
{
    // No least width, so a narrow bar can squeeze the field down to nothing; the height never
    // gives way.
    return {0, sizeHint().height()};
}

void StatField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetricsF captionMetrics(captionFont());
    const QFontMetricsF valueMetrics(valueFont());
    // Both runs stand on one baseline, centred in the field's height.
    const double ascent = std::max(captionMetrics.ascent(), valueMetrics.ascent());
    const double descent = std::max(captionMetrics.descent(), valueMetrics.descent());
    // With a height of 16, an ascent of 12 and a descent of 3, the baseline lies at (16 - 15) / 2
    // + 12 = 12.5.
    const double baseline = (height() - ascent - descent) / 2 + ascent;
    const QString caption = caption_ + QLatin1Char(' ');
    const QString shownCaption = captionMetrics.elidedText(caption, Qt::ElideRight, width());
    painter.setFont(captionFont());
    painter.setPen(Theme::muted());
    painter.drawText(QPointF(0, baseline), shownCaption);
    // The caption takes its room first and the value gets the rest: in a field 60 wide, a caption
    // of 28 leaves 32.
    const double valueLeft = captionMetrics.horizontalAdvance(shownCaption);
    const QString shownValue
        = valueMetrics.elidedText(value_, Qt::ElideRight, std::max(0.0, width() - valueLeft));
    painter.setFont(valueFont());
    painter.setPen(Theme::text());
    painter.drawText(QPointF(valueLeft, baseline), shownValue);
}

SelectionSumBar::SelectionSumBar(QWidget *parent)
    : QWidget(parent)
{
    // Before the name is set: setting it may already create the default accessible interface.
    presentAsAccessibleGroup<SelectionSumBar>();
    setAccessibleName(QStringLiteral("Selected Answers"));
    setAttribute(Qt::WA_TranslucentBackground);
    sumField_ = new StatField(this);
    averageField_ = new StatField(this);
    countField_ = new StatField(this);
    addButton_ = new LimePillButton(QStringLiteral("Add Sum"), this);

    auto *stack = new QHBoxLayout(this);
    stack->setContentsMargins(14, 5, 6, 5);
    stack->setSpacing(14);
    stack->addWidget(sumField_, 0, Qt::AlignVCenter);
    stack->addWidget(averageField_, 0, Qt::AlignVCenter);
    stack->addWidget(countField_, 0, Qt::AlignVCenter);
    stack->addWidget(addButton_, 0, Qt::AlignVCenter);
    // The margins of 5 above and below leave 22 of the 32 for the fields and the button.
    setFixedHeight(barHeight);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, static_cast<int>(std::lround(0.45 * 255))));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
    // Hidden explicitly, or the bar would appear together with its parent.
    hide();
}

void SelectionSumBar::show(const std::optional<QString> &sum, const std::optional<QString> &average,
                           int count)
{
    const QString shownSum = sum.value_or(QStringLiteral("Mixed Units"));
    sumField_->setStat(QStringLiteral("Sum"), shownSum);
    averageField_->setStat(QStringLiteral("Avg"), average.value_or(QString()));
    // A hidden widget takes no room in the row, so the remaining fields close up.
    averageField_->setVisible(sum && average);
    const QString countText = QString::number(count);
    countField_->setStat(QStringLiteral("Count"), countText);
    addButton_->setVisible(sum.has_value());

    QStringList parts{QStringLiteral("Sum ") + shownSum};
    if (average)
        parts.append(QStringLiteral("Average ") + *average);
    parts.append(QStringLiteral("Count ") + countText);
    accessibleValue_ = parts.join(QStringLiteral(", "));
    setAccessibleDescription(accessibleValue_);
    // The show() above hides the inherited one, so the base class must be named.
    QWidget::show();
}

void SelectionSumBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::withAlpha(Qt::white, 0.12), 1));
    painter.setBrush(Theme::rgb(0x2A2B2F, 1));
    // The outline is centred on its path: moved in by half its width of 1, it stays whole inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void SelectionSumBar::mousePressEvent(QMouseEvent *event)
{
    // A press on the bar stays with the bar: it neither reaches the editor nor moves the window.
    event->accept();
}

} // namespace devev
