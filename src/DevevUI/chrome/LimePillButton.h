#pragma once

#include <QAbstractButton>
#include <QFont>

namespace devev {

// A small lime capsule with its title in ink ("Add Sum"): full colour at rest, a little lighter
// under the pointer and lighter still while pressed. It never takes the keyboard focus, so the
// editor keeps its selection when it is clicked.
class LimePillButton : public QAbstractButton
{
    Q_OBJECT

public:
    static const QFont &titleFont();

    explicit LimePillButton(const QString &title, QWidget *parent = nullptr);

    bool isHovering() const { return hovering_; }
    // The fill's alpha now: 0.75 pressed, 0.9 hovered, 1 otherwise.
    double fillAlpha() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool hovering_ = false;
};

} // namespace devev
