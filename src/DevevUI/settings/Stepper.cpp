/*
 * Lets the user move an integer up or down by one within fixed limits, by arrow clicks or the Up
 * and Down keys. Both ways go through step(), which limits the number and then signals, while
 * setValue() called from outside changes it silently.
 */
#include "settings/Stepper.h"

#include <algorithm>

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace devev {

namespace {

QToolButton *arrow(Qt::ArrowType type, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(type);
    button->setAutoRepeat(true);
    // Clicking an arrow leaves the focus where it was; the keys reach the widget through its own
    // tab focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(18, 12);
    return button;
}

} // namespace

Stepper::Stepper(int minimum, int maximum, QWidget *parent)
    : QWidget(parent)
    , minimum_(minimum)
    , maximum_(maximum)
    , value_(minimum)
    , up_(arrow(Qt::UpArrow, this))
    , down_(arrow(Qt::DownArrow, this))
{
    setFocusPolicy(Qt::TabFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void Stepper::setValue(int value)
{
    value_ = std::clamp(value, minimum_, maximum_);
}

void Stepper::step(int by)
{
    // At a limit the number stays, as 10 + 1 with a maximum of 10 gives 10, yet the signal still
    // goes out.
    setValue(value_ + by);
    emit stepped();
}

void Stepper::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up) {
        step(1);
        return;
    }
    if (event->key() == Qt::Key_Down) {
        step(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace devev
