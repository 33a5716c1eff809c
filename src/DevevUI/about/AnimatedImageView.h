#pragma once

#include "about/FrameTimer.h"
#include "about/GifCodec.h"

#include <memory>
#include <vector>

#include <QImage>
#include <QWidget>

namespace devev {

// Plays the frames of a GIF with their own timing, scaled proportionally into the view; it runs
// while the view is shown and stops when it is hidden.
class AnimatedImageView : public QWidget
{
    Q_OBJECT

public:
    AnimatedImageView(gif::Decoded animation, QWidget *parent = nullptr);

    int frameCount() const { return int(animation_.frames.size()); }
    int currentFrame() const { return current_; }
    bool isAnimating() const { return timer_->isActive(); }
    void startAnimating();
    void stopAnimating();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void scheduleNext();

    gif::Decoded animation_;
    std::unique_ptr<FrameTimer> timer_;
    int current_ = 0;
    int playsLeft_ = 0; // 0 = forever
};

} // namespace devev
