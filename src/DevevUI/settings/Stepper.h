#pragma once

#include <QWidget>

class QToolButton;

namespace devev {

// A pair of up and down arrows that step an integer within a range, beside a text field that
// shows the number; it has no text of its own.
class Stepper : public QWidget
{
    Q_OBJECT

public:
    Stepper(int minimum, int maximum, QWidget *parent = nullptr);

    int value() const { return value_; }
    // Limited to the range; emits nothing.
    void setValue(int value);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

    QToolButton *upButton() const { return up_; }
    QToolButton *downButton() const { return down_; }

signals:
    // The user stepped; value() holds the new number.
    void stepped();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void step(int by);

    int minimum_;
    int maximum_;
    int value_;
    QToolButton *up_;
    QToolButton *down_;
};

} // namespace devev
