#include "chrome/TintView.h"

#include "theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace devev {

void moveWindowFrom(QWidget *view)
{
    QWidget *top = view->window();
    if (QWindow *handle = top ? top->windowHandle() : nullptr)
        handle->startSystemMove();
}

TintView::TintView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TintView::setSolid(bool solid)
{
    solid_ = solid;
    update();
}

void TintView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(),
                     Theme::withAlpha(Theme::tintBase(), solid_ ? 1.0 : Theme::tintAlpha));
}

void TintView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        moveWindowFrom(this);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

BackdropView::BackdropView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BackdropView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Theme::backdrop());
}

} // namespace devev
