#include "notebook/OverlayScroller.h"

#include "theme/Theme.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace devev {

OverlayScroller::OverlayScroller(QAbstractScrollArea &area)
    : area_(area)
    , bar_(new QScrollBar(Qt::Vertical, &area))
{
    bar_->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
            " min-height: 24px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0;"
            " }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
            " background: transparent; }")
            .arg(Theme::withAlpha(Theme::muted(), 0.55).name(QColor::HexArgb)));
    bar_->hide();
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(1000);
    connect(&hideTimer_, &QTimer::timeout, this, [this] {
        if (bar_->isSliderDown() || bar_->underMouse())
            hideTimer_.start();
        else
            bar_->hide();
    });
    QScrollBar *own = area_.verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        bar_->setRange(minimum, maximum);
        bar_->setPageStep(area_.verticalScrollBar()->pageStep());
        if (maximum <= minimum)
            bar_->hide();
        place();
    });
    connect(own, &QScrollBar::valueChanged, bar_, &QScrollBar::setValue);
    connect(own, &QScrollBar::valueChanged, this, [this] { reveal(); });
    connect(bar_, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
}

void OverlayScroller::setHideDelay(int milliseconds)
{
    hideTimer_.setInterval(milliseconds);
}

void OverlayScroller::place()
{
    const QRect area = area_.viewport()->geometry();
    bar_->setGeometry(area.right() - 9, area.top(), 10, area.height());
    bar_->raise();
}

void OverlayScroller::reveal()
{
    if (bar_->maximum() <= bar_->minimum())
        return;
    bar_->show();
    bar_->raise();
    hideTimer_.start();
}

} // namespace devev
