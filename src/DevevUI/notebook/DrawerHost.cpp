/*
 * Keeps two widths, the open width and the width shown now, and moves the shown one to the open
 * width or to 0. Dragging and toggling save their state in the preferences, then change the shown
 * width, whose setter has the shell lay out again; layout() places the drawer, strip and button
 * from both widths. install() has to come first, since resizing, toggling and layout return early
 * without a drawer.
 */
#include "notebook/DrawerHost.h"

#include "chrome/HelpButton.h"
#include "commands/KeyEquivalent.h"
#include "notebook/NotebookShell.h"
#include "notebook/NotebookTextView.h"
#include "storage/Preferences.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace devev {

DrawerEdgeView::DrawerEdgeView(DrawerHost &owner, QWidget *parent)
    : QWidget(parent)
    , owner_(owner)
{
    setCursor(Qt::SizeHorCursor);
}

void DrawerEdgeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    startX_ = event->scenePosition().x();
    startWidth_ = owner_.drawerWidth();
    dragging_ = true;
    update();
    event->accept();
}

void DrawerEdgeView::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_)
        return;
    // Measured from the press, not the last move, so clamping adds no drift: pressed at 240 with
    // width 240, a pointer at 500 asks for 500 and is held to 420 or less, and back at 300 it asks
    // for 300. Scene coordinates stay put while the strip moves under the pointer.
    owner_.setDrawerWidth(startWidth_ + event->scenePosition().x() - startX_);
    event->accept();
}

void DrawerEdgeView::mouseReleaseEvent(QMouseEvent *event)
{
    dragging_ = false;
    update();
    event->accept();
}

void DrawerEdgeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    dragging_ = false;
    owner_.resetDrawerWidth();
    update();
    event->accept();
}

void DrawerEdgeView::paintEvent(QPaintEvent *)
{
    if (!dragging_)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), Theme::muted());
}

DrawerHost::DrawerHost(NotebookShell &shell)
    : shell_(shell)
    , animation_(this, "shownWidth")
{
    animation_.setDuration(animationMilliseconds);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
}

QString DrawerHost::drawerTitle(bool open)
{
    return open ? QStringLiteral("Close the Drawer") : QStringLiteral("Open the Drawer");
}

void DrawerHost::install(QWidget *drawer, double defaultWidth)
{
    QWidget *root = &shell_;
    if (!drawer || drawer_)
        return;
    drawer_ = drawer;
    defaultWidth_ = defaultWidth;
    const int stored = shell_.prefs().drawerWidth();
    // A stored 0 means that no width of the user's own is kept.
    fullWidth_ = stored != 0 ? stored : defaultWidth;

    // Above the tint, below the editor and the title and status views.
    drawer->setParent(root);
    // stackUnder needs a sibling, so the reparenting comes first; setParent hides the widget,
    // hence the show() after it.
    drawer->stackUnder(shell_.textView());
    drawer->show();

    edge_ = new DrawerEdgeView(*this, root);
    edge_->raise();
    edge_->show();

    button_ = new HelpButton(QStringLiteral("?"), root);
    button_->setSymbol(QStringLiteral("sidebar.left"));
    button_->stackUnder(shell_.textView());
    button_->show();
    connect(button_, &QAbstractButton::clicked, this, [this] { setDrawerOpen(!open_, true); });

    // Needs the edge and the button, which it updates without a check.
    setDrawerOpen(shell_.prefs().drawerOpen(), false);
    updateMinimumWindowWidth();
}

void DrawerHost::setDrawerWidth(double requested)
{
    if (!drawer_)
        return;
    double upper = maximumWidth;
    QWidget *root = &shell_;
    // A narrow window lowers the limit, but not below minimumWidth, so the clamp below keeps a
    // valid range.
    if (root->window() != root)
        upper
            = std::min(maximumWidth, std::max(minimumWidth, root->window()->width()
                                                                - NotebookShell::minNotebookWidth));
    fullWidth_ = std::min(upper, std::max(minimumWidth, Theme::roundHalfAway(requested)));
    // Within half a pixel of the default, 0 is stored, so the next install follows the default it
    // is given.
    shell_.prefs().setDrawerWidth(
        std::abs(fullWidth_ - defaultWidth_) < 0.5 ? 0 : static_cast<int>(fullWidth_));
    // A running animation still aims at the old width and would overwrite this one. While closed,
    // the new width waits for the next opening.
    if (open_) {
        animation_.stop();
        setShownWidth(fullWidth_);
    }
    updateMinimumWindowWidth();
}

void DrawerHost::setDrawerOpen(bool open, bool animated)
{
    if (!drawer_)
        return;
    open_ = open;
    shell_.prefs().setDrawerOpen(open);
    button_->setHoverText(drawerTitle(open) + QStringLiteral(" (")
                          + keys::name(QStringLiteral("⌃⌘S")) + QLatin1Char(')'));
    button_->setAccessibleName(drawerTitle(open));

    if (open) {
        drawer_->show();
    } else if (QWidget *focus = QApplication::focusWidget();
               focus && drawer_->isAncestorOf(focus)) {
        shell_.textView()->setFocus();
    }
    edge_->setVisible(open);

    const double target = open ? fullWidth_ : 0;
    animation_.stop();
    QWidget *root = &shell_;
    const bool windowShown = root->window()->isVisible();
    if (animated && windowShown && !reduceMotion_) {
        // Starts from the width on screen, so a toggle halfway turns back without a jump: closing
        // from 240 and stopped at 100, it reopens from 100 to 240.
        animation_.setStartValue(shownWidth_);
        animation_.setEndValue(target);
        // Drops the handler of the previous toggle; otherwise they would pile up with each
        // animated one.
        animation_.disconnect(this);
        connect(&animation_, &QAbstractAnimation::finished, this,
                [this, open] { finishAnimation(open); });
        animation_.start();
        return;
    }
    setShownWidth(target);
    finishAnimation(open);
}

void DrawerHost::finishAnimation(bool open)
{
    // A toggle made while the animation ran wins over this animation's end.
    if (drawer_ && open_ == open && !open)
        drawer_->hide();
}

void DrawerHost::setShownWidth(double width)
{
    shownWidth_ = width;
    shell_.relayout();
}

void DrawerHost::updateMinimumWindowWidth()
{
    QWidget *root = &shell_;
    if (!drawer_ || root->window() == root)
        return;
    QWidget *window = root->window();
    // Uses the open width even while closed, so opening the drawer still leaves the notebook its
    // minimum.
    window->setMinimumWidth(
        static_cast<int>(std::lround(fullWidth_ + NotebookShell::minNotebookWidth)));
}

void DrawerHost::layout(double titleCentreY)
{
    if (!drawer_)
        return;
    QWidget *root = &shell_;
    const int height = root->height();
    // With an open width of 240 and 100 shown, the drawer lies at x = -140 and its right edge at
    // 100, where the strip is centred.
    const int shown = static_cast<int>(std::lround(shownWidth_));
    // While closing the drawer keeps its open width and slides out to the left.
    drawer_->setGeometry(shown - static_cast<int>(std::lround(fullWidth_)), 0,
                         static_cast<int>(std::lround(fullWidth_)), height);
    edge_->setGeometry(shown - DrawerEdgeView::thickness / 2, 40, DrawerEdgeView::thickness,
                       std::max(0, height - 40));
    button_->setGeometry(static_cast<int>(buttonLeading),
                         static_cast<int>(std::lround(titleCentreY - 9)), 22, 18);
}

} // namespace devev
