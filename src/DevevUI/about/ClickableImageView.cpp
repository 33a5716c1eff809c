/*
 * Paints an image centred in the widget and calls onClick at each mouse press. It also registers
 * an accessibility factory, through which assistive tools see the view as a button or a graphic
 * according to actsAsButton_.
 */
#include "about/ClickableImageView.h"

#include <mutex>

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace devev {
namespace {

// Qt gives a widget its accessible role by class; this view's role follows what a click does.
class AccessibleImageView : public QAccessibleWidget
{
public:
    explicit AccessibleImageView(ClickableImageView *view)
        : QAccessibleWidget(view, QAccessible::Graphic)
        , view_(view)
    { }

    QAccessible::Role role() const override
    {
        // Read at each query, so a later setActsAsButton() takes effect without a new interface.
        return view_->actsAsButton() ? QAccessible::Button : QAccessible::Graphic;
    }

private:
    ClickableImageView *view_;
};

QAccessibleInterface *accessibleImageView(const QString &, QObject *object)
{
    // Qt offers the factory other objects too; null leaves those to the other factories.
    auto *view = dynamic_cast<ClickableImageView *>(object);
    return view ? new AccessibleImageView(view) : nullptr;
}

} // namespace

ClickableImageView::ClickableImageView(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The factory is global to the process, so only the first view installs it.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(accessibleImageView); });
}

void ClickableImageView::setActsAsButton(bool button)
{
    actsAsButton_ = button;
}

void ClickableImageView::setImage(const QImage &image)
{
    image_ = image;
    update();
}

void ClickableImageView::paintEvent(QPaintEvent *)
{
    // A null image has no size to scale, so nothing is painted.
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size
        = image_.deviceIndependentSize().scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                        size);
    painter.drawImage(target, image_);
}

void ClickableImageView::mousePressEvent(QMouseEvent *event)
{
    // An accepted press does not travel on to the parent widget. The call comes on the press, not
    // the release, and for whichever button.
    event->accept();
    if (onClick)
        onClick();
}

} // namespace devev
