/*
 * Lists totals as buttons in a frameless window placed above an anchor widget. fill() rebuilds the
 * buttons and the layout, showAboveAnchor() sizes, places and shows the panel, and a click on a
 * button leaves as totalClicked with that button. While the panel shows, it filters the whole
 * application's events to learn when to hide. The anchor is held weakly, so placing and filtering
 * check that it still exists.
 */
#include "notebook/TotalsPopover.h"

#include "chrome/StatusButton.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace devev {

namespace {

QLabel *mutedLabel(const QString &text, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::systemFont(11, weight));
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, Theme::muted());
    label->setPalette(colors);
    return label;
}

} // namespace

TotalsPopover::TotalsPopover(QWidget *anchor)
    : QFrame(anchor, Qt::ToolTip | Qt::FramelessWindowHint)
    , anchor_(anchor)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Leaves the corners outside the rounded rectangle of paintEvent() transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Total by Unit"));
    title_ = mutedLabel(QStringLiteral("Total by Unit"), QFont::DemiBold, this);
    hint_ = mutedLabel(QStringLiteral("Click a Total to Copy It"), QFont::Normal, this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(14, 12, 18, 12);
    layout_->setSpacing(0);
    // The layout holds the panel at its size hint, so the panel follows its buttons as they
    // change.
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(minimumWidth);
}

TotalsPopover::~TotalsPopover()
{
    // The base destructors no longer reach this class's hideEvent(), so a panel destroyed while
    // showing takes its filter off here.
    qApp->removeEventFilter(this);
}

void TotalsPopover::fill(const QStringList &totals)
{
    // Deleting a layout item leaves its widget alive: the title and hint are added again below,
    // while the old buttons need the deletion that follows. Pointers taken from buttons() earlier
    // dangle from then on.
    while (QLayoutItem *item = layout_->takeAt(0))
        delete item;
    qDeleteAll(buttons_);
    buttons_.clear();

    // Items 6 apart, 8 after the title and 10 after the last total.
    layout_->addWidget(title_, 0, Qt::AlignLeft);
    layout_->addSpacing(8);
    for (const QString &total : totals) {
        if (!buttons_.isEmpty())
            layout_->addSpacing(6);
        auto *button = new StatusButton(this);
        button->setTitle(total, Theme::monospacedDigitFont(13, QFont::Medium), Theme::text());
        button->setAlignment(Qt::AlignLeft);
        button->setToolTip(QStringLiteral("Click to Copy"));
        button->setAccessibleName(total);
        button->setAccessibleDescription(QStringLiteral("Copies this total"));
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { emit totalClicked(button); });
        layout_->addWidget(button, 0, Qt::AlignLeft);
        buttons_.append(button);
    }
    // Without totals this 6 adds to the title's 8, putting the hint 14 below the title.
    layout_->addSpacing(buttons_.isEmpty() ? 6 : 10);
    layout_->addWidget(hint_, 0, Qt::AlignLeft);
    layout_->activate();
    adjustSize();
    if (isVisible())
        placeAboveAnchor();
}

void TotalsPopover::showAboveAnchor()
{
    // Placing uses the panel's width and height, so the size has to be settled first.
    adjustSize();
    placeAboveAnchor();
    show();
    raise();
}

void TotalsPopover::placeAboveAnchor()
{
    if (!anchor_)
        return;
    const QPoint top = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, 0));
    // An anchor whose top centre is at (500, 800) puts a panel of 160 by 100 at (420, 700).
    QPoint origin(top.x() - width() / 2, top.y() - height());
    if (const QScreen *screen = anchor_->screen()) {
        const QRect room = screen->availableGeometry();
        // The inner maximum keeps the upper bound from falling below the lower one, which
        // std::clamp requires; a panel wider than the screen starts at its left edge.
        origin.setX(
            std::clamp(origin.x(), room.left(), std::max(room.left(), room.right() - width())));
        origin.setY(std::max(origin.y(), room.top()));
    }
    move(origin);
}

// A refill grows or shrinks the panel once its new buttons show, an event-loop turn after the
// fill: it keeps its bottom edge on the anchor, growing upwards.
void TotalsPopover::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Placing only moves the panel, so it does not lead back here.
    if (isVisible())
        placeAboveAnchor();
}

void TotalsPopover::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    qApp->installEventFilter(this);
}

void TotalsPopover::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

bool TotalsPopover::eventFilter(QObject *watched, QEvent *event)
{
    // A click outside the application, or on another of its windows, takes the activation from
    // the anchor's window: the panel goes with it.
    if (event->type() == QEvent::ApplicationDeactivate
        || (event->type() == QEvent::WindowDeactivate && anchor_ && watched == anchor_->window())) {
        hide();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // An application-wide filter also sees events sent to objects that are not widgets, such as
    // windows of type QWindow.
    if (!widget)
        return false;
    const bool inside = widget == this || isAncestorOf(widget);
    // A press on the anchor must not hide the panel: the click that follows would find it hidden
    // and open it again.
    const bool onAnchor = anchor_ && (widget == anchor_ || anchor_->isAncestorOf(widget));
    if (!inside && !onAnchor)
        hide();
    return false;
}

void TotalsPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::tipBorder(), 1));
    painter.setBrush(Theme::tipBackground());
    // The half-pixel inset centres the 1-wide border on the pixels: a width of 150 is drawn from
    // 0.5 to 149.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace devev
