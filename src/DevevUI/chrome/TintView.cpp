/*
 * Paints the two flat layers behind the window's content. The tint accepts left presses so that
 * the moves after them reach it, where the WindowDrag installed on it turns them into a window
 * move.
 */
#include "chrome/TintView.h"

#include "chrome/WindowDrag.h"
#include "theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace devev {

TintView::TintView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    WindowDrag::install(this);
}

void TintView::setSolid(bool solid)
{
    solid_ = solid;
    update();
}

void TintView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Fills just the exposed part; solid_ swaps the theme's tint alpha for 1.0.
    painter.fillRect(event->rect(),
                     Theme::withAlpha(Theme::tintBase(), solid_ ? 1.0 : Theme::tintAlpha));
}

void TintView::mousePressEvent(QMouseEvent *event)
{
    // The press is the tint's, so that a drag from it moves the window.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

BackdropView::BackdropView(QWidget *parent)
    : QWidget(parent)
{
    // Presses pass through to whatever lies beneath the backdrop.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BackdropView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Theme::backdrop());
}

} // namespace devev
