#pragma once

#include "commands/ResponderChain.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace devev {

class SnakeController;

// Covers the notebook while the game is open: dims everything, draws the card, and takes every
// key and editing command so that nothing reaches the editor. It lets the pointer through (the
// click catcher beside it takes clicks below the title strip), so the title row stays usable.
class SnakeOverlayView : public QWidget, public CommandResponder
{
    Q_OBJECT

public:
    explicit SnakeOverlayView(SnakeController *controller, QWidget *parent);

    // The card's rectangle: the 360 × 400 design scaled to fit, never larger, centred.
    QRectF cardRect() const;
    static QRectF cardRect(QSizeF bounds);
    // The top strip whose clicks go to the title row beneath.
    static constexpr double titleStripHeight = 28;

    // A click at the point (in this view): outside the card it closes the game.
    void clickAt(QPointF point);

    std::optional<bool> validateCommand(QStringView id) const override;
    void performCommand(QStringView id) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPointer<SnakeController> controller_;
    QImage shadow_;
    QPointF shadowOrigin_;
    QSizeF shadowCard_;
    double shadowRatio_ = 0;
};

// Takes the clicks under the overlay below the title strip, so the overlay itself can let the
// strip's clicks through to the title row.
class SnakeClickCatcher : public QWidget
{
    Q_OBJECT

public:
    SnakeClickCatcher(SnakeOverlayView *overlay, QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<SnakeOverlayView> overlay_;
};

} // namespace devev
