#include "chrome/WordmarkLabel.h"

#include "chrome/HoverTip.h"
#include "chrome/TintView.h"

#include <QApplication>
#include <QMouseEvent>

namespace devev {

const QString &WordmarkLabel::hintText()
{
    static const QString text = QStringLiteral("Psst. Alt + click");
    return text;
}

WordmarkLabel::WordmarkLabel(QWidget *parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    hintTimer_.setSingleShot(true);
    hintTimer_.setInterval(hintDelayMilliseconds);
    connect(&hintTimer_, &QTimer::timeout, this, [this] {
        if (hovering_)
            HoverTip::shared().show(hintText(), this);
    });
}

bool WordmarkLabel::isOptionClick(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::AltModifier | Qt::ControlModifier);
}

void WordmarkLabel::hideHint()
{
    hintTimer_.stop();
    HoverTip::shared().hideFor(this);
}

void WordmarkLabel::enterEvent(QEnterEvent *event)
{
    hovering_ = true;
    hintTimer_.start();
    // Any press anywhere while the pointer rests here hides the hint, whoever takes the press.
    if (!watchingClicks_) {
        qApp->installEventFilter(this);
        watchingClicks_ = true;
    }
    QLabel::enterEvent(event);
}

void WordmarkLabel::leaveEvent(QEvent *event)
{
    hovering_ = false;
    hideHint();
    stopWatchingClicks();
    QLabel::leaveEvent(event);
}

void WordmarkLabel::hideEvent(QHideEvent *event)
{
    hovering_ = false;
    hideHint();
    stopWatchingClicks();
    QLabel::hideEvent(event);
}

void WordmarkLabel::stopWatchingClicks()
{
    if (watchingClicks_) {
        qApp->removeEventFilter(this);
        watchingClicks_ = false;
    }
}

bool WordmarkLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        hideHint();
    return QLabel::eventFilter(watched, event);
}

void WordmarkLabel::mousePressEvent(QMouseEvent *event)
{
    hideHint();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (isOptionClick(event->modifiers())) {
        if (onOptionClick)
            onOptionClick();
        event->accept();
        return;
    }
    moveWindowFrom(this);
    event->accept();
}

} // namespace devev
