#pragma once

#include <QObject>

class QMenuBar;

namespace devev {

// One Esc closes a menu of the menu bar and gives the keyboard straight back to the widget that
// had it. Qt's own Esc leaves the bar holding the keyboard, with nothing highlighted, so that the
// next keys vanish into the bar and Return opens a menu again.
class MenuEscape : public QObject
{
    Q_OBJECT

public:
    // Watches the menus the bar holds now; a child of the bar.
    static MenuEscape *install(QMenuBar *bar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MenuEscape(QMenuBar *bar);

    QMenuBar *bar_;
};

} // namespace devev
