#include "app/MenuEscape.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace devev {

MenuEscape *MenuEscape::install(QMenuBar *bar)
{
    return new MenuEscape(bar);
}

MenuEscape::MenuEscape(QMenuBar *bar)
    : QObject(bar)
    , bar_(bar)
{
    for (QAction *top : bar->actions()) {
        if (QMenu *menu = top->menu())
            menu->installEventFilter(this);
    }
}

bool MenuEscape::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    auto *menu = qobject_cast<QMenu *>(watched);
    if (menu == nullptr || key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    menu->hide();
    // A menu opened from the keyboard (F10, Alt and a letter) left the bar holding the keyboard;
    // its own Esc hands it back to the widget that had it.
    if (bar_->hasFocus()) {
        QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(bar_, &leave);
    }
    return true;
}

} // namespace devev
