/*
 * Creates three secondary windows on demand and ties them to their menu commands. What belongs to
 * the rest of the application is asked for through the callbacks in Setup at the moment of use,
 * with a fallback when one is unset. Opening Help also installs this object as an event filter on
 * the whole application, and Help's onClose takes it off again. The flag escClosesHelp_ records
 * whether the filter is in place.
 */
#include "app/AuxiliaryWindows.h"

#include "commands/CommandSet.h"
#include "help/HelpWindowController.h"
#include "settings/SettingsWindowController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

namespace devev {

AuxiliaryWindows::AuxiliaryWindows(Setup setup, QObject *parent)
    : QObject(parent)
    , setup_(std::move(setup))
{ }

AuxiliaryWindows::~AuxiliaryWindows()
{
    // Takes the filter off while the windows it looks at still exist; the members are destroyed
    // only after this body.
    setEscClosesHelp(false);
}

void AuxiliaryWindows::installCommands(CommandSet &commands)
{
    commands.setHandler(u"showAbout", [this] { showAbout(); });
    commands.setHandler(u"showHelp", [this] { showHelp(); });
    commands.setHandler(u"showSettings", [this] { showSettings(); });
}

UpdateState AuxiliaryWindows::currentUpdateState() const
{
    return setup_.updateState ? setup_.updateState() : UpdateState::idle();
}

void AuxiliaryWindows::showAbout()
{
    if (!about_) {
        about_ = std::make_unique<AboutWindowController>(setup_.dataDirectory, setup_.clickGIF,
                                                         setup_.version);
        // Looks at onUpdateClick when the click comes, so it may be set or replaced after the
        // window was made.
        about_->onUpdateClick = [this] {
            if (onUpdateClick)
                onUpdateClick();
        };
        about_->reduceMotion = [this] { return setup_.reduceMotion && setup_.reduceMotion(); };
    }
    // Needed at each showing, since updateStateChanged() has no window to tell before the first
    // one.
    about_->setUpdateState(currentUpdateState());
    about_->show();
}

void AuxiliaryWindows::updateStateChanged()
{
    if (about_)
        about_->setUpdateState(currentUpdateState());
}

void AuxiliaryWindows::showSettings()
{
    if (!settings_)
        settings_ = std::make_unique<SettingsWindowController>(setup_.prefs);
    QWidget *window = settings_->window();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half the window's size off the centre gives its top left corner: in a 1920 by 1040 area
        // at (0, 0) the centre is (959, 519), so an 800 by 600 window goes to (559, 219).
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void AuxiliaryWindows::showHelp()
{
    if (help_ && help_->window()->isVisible()) {
        closeHelp();
        return;
    }
    if (!help_) {
        help_ = std::make_unique<HelpWindowController>(setup_.prefs);
        help_->onClose = [this] { setEscClosesHelp(false); };
    }
    help_->show(setup_.mainWindow ? setup_.mainWindow() : nullptr);
    setEscClosesHelp(true);
}

void AuxiliaryWindows::closeHelp()
{
    if (help_)
        help_->close();
}

void AuxiliaryWindows::setEscClosesHelp(bool on)
{
    // Keeps repeated calls from installing the filter twice, and does nothing once the application
    // object is gone.
    if (on == escClosesHelp_ || !qApp)
        return;
    escClosesHelp_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool AuxiliaryWindows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !help_ || !help_->window()->isVisible())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    // An application filter also sees events for objects that are not widgets, such as the QWindow
    // that gets a key before its widget does. Those pass through, and the key is judged when it
    // reaches the widget.
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    QWidget *main = setup_.mainWindow ? setup_.mainWindow() : nullptr;
    const QWidget *window = widget->window();
    // A dialog over the main window keeps its Esc.
    const bool ours = window == help_->window() || (main && window == main);
    if (!ours || QApplication::activeModalWidget())
        return false;
    help_->window()->close();
    // Consumes the key, so the focused widget does not act on the same Esc.
    return true;
}

} // namespace devev
