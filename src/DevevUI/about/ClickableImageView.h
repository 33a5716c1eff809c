#pragma once

#include <functional>

#include <QImage>
#include <QWidget>

namespace devev {

// An image, scaled proportionally into the view, that reports every mouse press and does nothing
// else with it. The pointing hand shows over the whole view.
class ClickableImageView : public QWidget
{
    Q_OBJECT

public:
    explicit ClickableImageView(QWidget *parent = nullptr);

    // Shown at the image's device pixel ratio: a frame of 192 pixels at ratio 2 fills 96 points.
    void setImage(const QImage &image);
    const QImage &image() const { return image_; }

    std::function<void()> onClick;

    // Assistive technologies present the view as a button only while a click does something.
    void setActsAsButton(bool button);
    bool actsAsButton() const { return actsAsButton_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage image_;
    bool actsAsButton_ = false;
};

} // namespace devev
