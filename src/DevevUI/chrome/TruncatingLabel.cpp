#include "chrome/TruncatingLabel.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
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

void TruncatingLabel::setShortenableNames(const QStringList &names)
{
    names_ = names;
    update();
}

QString TruncatingLabel::withShortenedNames(double room) const
{
    // The text as pieces: what lies between the names, and the names themselves.
    const QString whole = text();
    QStringList between;
    QStringList names;
    qsizetype from = 0;
    for (const QString &name : names_) {
        const qsizetype at = name.isEmpty() ? -1 : whole.indexOf(name, from);
        if (at < 0)
            continue;
        between.append(whole.mid(from, at - from));
        names.append(name);
        from = at + name.size();
    }
    if (names.isEmpty())
        return whole;
    between.append(whole.mid(from));

    const QFontMetricsF metrics(font());
    const auto joined = [&](double nameWidth) {
        QString out = between.front();
        for (qsizetype i = 0; i < names.size(); ++i)
            out += metrics.elidedText(names[i], Qt::ElideMiddle, nameWidth) + between[i + 1];
        return out;
    };
    const auto fits
        = [&](double nameWidth) { return metrics.horizontalAdvance(joined(nameWidth)) <= room; };
    // Every name gets the same room, the widest that lets the whole fit; a name narrower than
    // that stays whole.
    double narrow = metrics.horizontalAdvance(QStringLiteral("abc\u2026xyz"));
    double wide = narrow;
    for (const QString &name : names)
        wide = std::max(wide, metrics.horizontalAdvance(name));
    if (fits(narrow)) {
        while (wide - narrow > 0.5) {
            const double middle = (narrow + wide) / 2;
            (fits(middle) ? narrow : wide) = middle;
        }
    }
    return joined(narrow);
}

QString TruncatingLabel::shownText() const
{
    const QFontMetricsF metrics(font());
    const double room = width();
    if (metrics.horizontalAdvance(text()) <= room)
        return text();
    // Long names give way first; what is still too long is then cut as below.
    const QString whole = withShortenedNames(room);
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
    // The whole text of a cut label is a hover away. Tooltips take any text that looks like markup
    // as markup, and the label's texts may hold names any program wrote: the tip is made a
    // paragraph of the plain text.
    if (event->type() == QEvent::ToolTip) {
        const QString tip = !toolTip().isEmpty() ? toolTip() : isElided() ? text() : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                           Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), this);
        return true;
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
