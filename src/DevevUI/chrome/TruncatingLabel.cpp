#include "chrome/TruncatingLabel.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace devev {

TruncatingLabel::TruncatingLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TruncatingLabel::setTextColor(const QColor &color)
{
    color_ = color;
    update();
}

void TruncatingLabel::setWholeEnding(const QString &ending)
{
    wholeEnding_ = ending;
    update();
}

QString TruncatingLabel::shownText() const
{
    const QFontMetricsF metrics(font());
    const QString whole = text();
    const double room = width();
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    if (wholeEnding_.isEmpty() || !whole.endsWith(wholeEnding_) || whole == wholeEnding_)
        return metrics.elidedText(whole, Qt::ElideRight, room);
    // The beginning gives way to the ending; with no room even for the ending alone, the ending is
    // what shows, cut at its own end.
    const QString ending = QLatin1Char(' ') + wholeEnding_.trimmed();
    const double beginningRoom = room - metrics.horizontalAdvance(ending);
    const QString beginning = whole.chopped(wholeEnding_.size()).trimmed();
    const QString shortened = metrics.elidedText(beginning, Qt::ElideRight, beginningRoom);
    if (beginningRoom <= 0 || shortened.isEmpty())
        return metrics.elidedText(wholeEnding_.trimmed(), Qt::ElideRight, room);
    return shortened + ending;
}

bool TruncatingLabel::event(QEvent *event)
{
    // The whole text of a cut label is a hover away.
    if (event->type() == QEvent::ToolTip) {
        if (isElided() && toolTip().isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
            return true;
        }
        if (toolTip().isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
    }
    return QLabel::event(event);
}

void TruncatingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace devev
