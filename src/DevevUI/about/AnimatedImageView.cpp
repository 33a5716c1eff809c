/*
 * Plays a decoded GIF inside a widget, one timer step per frame. Showing the view starts it from
 * the first frame, and hiding it stops the timer. Each step moves current_, asks for a repaint and
 * schedules the next, until playsLeft_ runs out.
 */
#include "about/AnimatedImageView.h"

#include <algorithm>

#include <QPainter>

namespace devev {
namespace {

// The same timing rules as a user's about.gif: 0.1 s without timing, at least 0.02 s.
double frameSeconds(const gif::DecodedFrame &frame)
{
    // A missing delay counts as 10 hundredths, and a stated 0 is raised to 2.
    return std::max(frame.delayCentiseconds.value_or(10), 2) / 100.0;
}

} // namespace

AnimatedImageView::AnimatedImageView(gif::Decoded animation, QWidget *parent)
    : QWidget(parent)
    , animation_(std::move(animation))
    , timer_(std::make_unique<QtFrameTimer>())
{ }

void AnimatedImageView::startAnimating()
{
    // A single frame needs no timer; paintEvent() draws it as it is.
    if (animation_.frames.size() < 2)
        return;
    // Without a loop count a GIF plays once; with one of 0 it loops forever.
    playsLeft_
        = !animation_.loopCount ? 1 : (*animation_.loopCount == 0 ? 0 : *animation_.loopCount + 1);
    // The count in the file is of repeats, so a count of 3 gives 4 plays in all.
    current_ = 0;
    update();
    scheduleNext();
}

void AnimatedImageView::stopAnimating()
{
    timer_->stop();
}

void AnimatedImageView::scheduleNext()
{
    timer_->start(frameSeconds(animation_.frames[std::size_t(current_)]), [this] {
        if (current_ + 1 < frameCount()) {
            ++current_;
        } else {
            // The last play ends without a new timer, leaving the last frame visible. A value of 0
            // passes both tests and loops on.
            if (playsLeft_ == 1)
                return;
            if (playsLeft_ > 1)
                --playsLeft_;
            current_ = 0;
        }
        update();
        scheduleNext();
    });
}

void AnimatedImageView::paintEvent(QPaintEvent *)
{
    if (animation_.frames.empty())
        return;
    const QImage &image = animation_.frames[std::size_t(current_)].image;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = QSizeF(image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawImage(
        QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
}

void AnimatedImageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startAnimating();
}

void AnimatedImageView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopAnimating();
}

} // namespace devev
