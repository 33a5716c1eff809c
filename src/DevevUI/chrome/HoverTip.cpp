/*
 * Keeps one frameless panel for the whole application and moves it to whichever widget asks for
 * it. show() records the owner, measures the text and places the panel in global coordinates;
 * hideFor() acts only for that owner, so a late call from a previous one can't hide its
 * successor's tip.
 */
#include "chrome/HoverTip.h"

#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace devev {

namespace {

constexpr double tipHeight = 22;
constexpr double edgeInset = 6;

class TipPanel : public QWidget
{
    Q_OBJECT

public:
    TipPanel()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::tipBorder(), 1));
        painter.setBrush(Theme::tipBackground());
        // The half-pixel inset centres the one-pixel border on whole pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

} // namespace

HoverTip &HoverTip::shared()
{
    // Never deleted, so no widget is destroyed after the application object at exit.
    static HoverTip *tip = new HoverTip;
    return *tip;
}

HoverTip::HoverTip()
    : panel_(new TipPanel)
    , label_(new QLabel(panel_))
{
    label_->setFont(Theme::systemFont(11, QFont::Medium));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, Theme::text());
    label_->setPalette(palette);
    label_->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
}

void HoverTip::show(const QString &text, QWidget *under)
{
    if (!under || !under->window() || !under->isVisible())
        return;
    owner_ = under;
    label_->setText(text);
    // Eight units of room on each side of the text.
    const double width = std::ceil(QFontMetricsF(label_->font()).horizontalAdvance(text)) + 16;
    const QRect viewRect(under->mapToGlobal(QPoint(0, 0)), under->size());
    const QRect frame = under->window()->frameGeometry();
    double x = viewRect.center().x() - width / 2;
    // The right edge is applied last and wins if the window is too narrow for both. QRect::right()
    // is the last pixel inside, hence the + 1.
    x = std::max(x, frame.left() + edgeInset);
    x = std::min(x, frame.right() + 1 - width - edgeInset);
    double y = viewRect.bottom() + 1 + edgeInset;
    // In a window spanning 0 to 599, a button at 560 to 579 gives y = 586; the tip would end at
    // 608, past the limit of 596, so it goes above, at 532.
    if (y + tipHeight > frame.bottom() + 1 - 4)
        y = viewRect.top() - edgeInset - tipHeight;
    panel_->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                        static_cast<int>(width), static_cast<int>(tipHeight));
    panel_->show();
    panel_->raise();
}

void HoverTip::hideFor(const QWidget *view)
{
    if (owner_ != view)
        return;
    owner_ = nullptr;
    panel_->hide();
}

} // namespace devev

#include "HoverTip.moc"
