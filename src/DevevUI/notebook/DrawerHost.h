#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace devev {

class DrawerHost;
class HelpButton;
class NotebookShell;

// The thin strip along the drawer's right edge: dragging it sets the drawer's width, a double
// click restores the default width.
class DrawerEdgeView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int thickness = 8;

    DrawerEdgeView(DrawerHost &owner, QWidget *parent);
    bool isDragging() const { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    DrawerHost &owner_;
    double startX_ = 0;
    double startWidth_ = 0;
    bool dragging_ = false;
};

// The drawer's place in the notebook window: a column on the left whose width the user drags and
// the preferences remember, opened and closed from the title row's toggle with a short animation
// (none with Reduce Motion, or while the window is not shown). Before a drawer is installed every
// operation does nothing.
class DrawerHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double shownWidth READ shownWidth WRITE setShownWidth)

public:
    static constexpr double minimumWidth = 160;
    static constexpr double maximumWidth = 420;
    static constexpr int animationMilliseconds = 180;
    static constexpr double buttonLeading = 78;

    explicit DrawerHost(NotebookShell &shell);

    // "Close the Drawer" for true, "Open the Drawer" for false.
    static QString drawerTitle(bool open);

    void install(QWidget *drawer, double defaultWidth);
    bool isInstalled() const { return drawer_ != nullptr; }
    // Open until a drawer is installed closed.
    bool isOpen() const { return open_; }

    // The open width, kept while the drawer is closed.
    double drawerWidth() const { return fullWidth_; }
    void setDrawerWidth(double requested);
    void resetDrawerWidth() { setDrawerWidth(defaultWidth_); }
    void setDrawerOpen(bool open, bool animated);
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    bool reduceMotion() const { return reduceMotion_; }

    // The width the drawer takes on screen now: the open width, 0 while closed, or between the
    // two while the animation runs.
    double shownWidth() const { return shownWidth_; }
    void setShownWidth(double width);

    QWidget *drawer() const { return drawer_; }
    DrawerEdgeView *edge() const { return edge_; }
    HelpButton *button() const { return button_; }
    QPropertyAnimation &animation() { return animation_; }

    // Places the drawer, its edge and its toggle; the notebook's layout calls it.
    void layout(double titleCentreY);

private:
    void finishAnimation(bool open);
    void updateMinimumWindowWidth();

    NotebookShell &shell_;
    QPointer<QWidget> drawer_;
    DrawerEdgeView *edge_ = nullptr;
    HelpButton *button_ = nullptr;
    double defaultWidth_ = 0;
    double fullWidth_ = 0;
    double shownWidth_ = 0;
    bool reduceMotion_ = false;
    bool open_ = true;
    QPropertyAnimation animation_;
};

} // namespace devev
