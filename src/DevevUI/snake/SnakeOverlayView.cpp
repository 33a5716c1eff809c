#include "snake/SnakeOverlayView.h"

#include "chrome/AccessibleGroup.h"
#include "chrome/Shadow.h"
#include "snake/SnakeArt.h"
#include "snake/SnakeController.h"
#include "storage/Preferences.h"
#include "theme/Theme.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace devev {
namespace {

// The editing commands the overlay keeps from the editor beneath it.
constexpr QStringView swallowedCommands[]
    = {u"copy", u"cut", u"paste", u"pasteAsPlainText", u"delete", u"selectAll", u"undo", u"redo"};

} // namespace

SnakeOverlayView::SnakeOverlayView(SnakeController *controller, QWidget *parent)
    : QWidget(parent)
    , controller_(controller)
{
    setFocusPolicy(Qt::StrongFocus);
    // Clicks go to the catcher beside it, so that the title strip's clicks reach the title row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One group to assistive technologies, named by how to play, its value the score and the best.
    presentAsAccessibleGroup<SnakeOverlayView>();
    setAccessibleName(SnakeController::accessibilityText());
}

QRectF SnakeOverlayView::cardRect() const
{
    return cardRect(QSizeF(size()));
}

QRectF SnakeOverlayView::cardRect(QSizeF bounds)
{
    const QRectF area(16, 34, bounds.width() - 32, bounds.height() - 50);
    const double scale = std::clamp(
        std::min(area.width() / SnakeArt::cardWidth, area.height() / SnakeArt::cardHeight), 0.1,
        1.0);
    const double width = SnakeArt::cardWidth * scale;
    const double height = SnakeArt::cardHeight * scale;
    return {Theme::roundHalfAway(area.center().x() - width / 2),
            Theme::roundHalfAway(area.center().y() - height / 2), width, height};
}

void SnakeOverlayView::clickAt(QPointF point)
{
    if (controller_ && !cardRect().contains(point)) {
        controller_->close();
    }
}

std::optional<bool> SnakeOverlayView::validateCommand(QStringView id) const
{
    for (QStringView swallowed : swallowedCommands) {
        if (id == swallowed) {
            return false;
        }
    }
    return std::nullopt;
}

void SnakeOverlayView::performCommand(QStringView)
{
    // The editing commands it takes do nothing here, and go no further.
}

void SnakeOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::rgb(0x000000, 0.42));
    if (!controller_) {
        return;
    }
    const QRectF card = cardRect();
    QPainterPath cardPath;
    const double radius = card.width() * 6 / SnakeArt::cardWidth;
    cardPath.addRoundedRect(card, radius, radius);
    painter.setRenderHint(QPainter::Antialiasing);
    // The blur is the costly part and the card only changes with the window: keep it.
    const double ratio = devicePixelRatioF();
    if (shadowCard_ != card.size() || shadowRatio_ != ratio) {
        QPainterPath atOrigin;
        atOrigin.addRoundedRect(QRectF(QPointF(0, 0), card.size()), radius, radius);
        shadow_ = shadowImage(atOrigin, Theme::rgb(0x000000, 0.5), 24, ratio, &shadowOrigin_);
        shadowCard_ = card.size();
        shadowRatio_ = ratio;
    }
    painter.drawImage(card.topLeft() + shadowOrigin_ + QPointF(0, 8), shadow_);
    painter.fillPath(cardPath, SnakeArt::ink());

    SnakeArt::Frame frame{controller_->game(), controller_->style(),
                          controller_->prefs().snakeBest(), controller_->isNewBest(),
                          controller_->isFlashingNewBest()};
    SnakeArt::draw(painter, frame, card);
}

void SnakeOverlayView::keyPressEvent(QKeyEvent *event)
{
    if (!controller_ || !controller_->handleKey(event)) {
        QWidget::keyPressEvent(event);
    }
}

void SnakeOverlayView::keyReleaseEvent(QKeyEvent *) { }

bool SnakeOverlayView::event(QEvent *event)
{
    // Escape and Tab belong to the game too, not to focus changes.
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QWidget::event(event);
}

SnakeClickCatcher::SnakeClickCatcher(SnakeOverlayView *overlay, QWidget *parent)
    : QWidget(parent)
    , overlay_(overlay)
{
    setCursor(Qt::ArrowCursor);
}

void SnakeClickCatcher::mousePressEvent(QMouseEvent *event)
{
    if (overlay_ && event->button() == Qt::LeftButton) {
        overlay_->clickAt(overlay_->mapFromGlobal(event->globalPosition()));
    }
}

void SnakeClickCatcher::mouseDoubleClickEvent(QMouseEvent *) { }

void SnakeClickCatcher::wheelEvent(QWheelEvent *) { }

} // namespace devev
