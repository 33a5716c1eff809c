#pragma once

#include <QWidget>

namespace devev {

// The dark tint over the window's backdrop; dragging it moves the window.
class TintView : public QWidget
{
    Q_OBJECT

public:
    explicit TintView(QWidget *parent = nullptr);

    // Opaque instead of translucent (Reduce Transparency).
    bool solid() const { return solid_; }
    void setSolid(bool solid);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool solid_ = false;
};

// What the tint lies over. Other desktops blur the windows behind; here a plain dark backdrop
// takes that place, and Reduce Transparency hides it as it hides the blur.
class BackdropView : public QWidget
{
    Q_OBJECT

public:
    explicit BackdropView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace devev
