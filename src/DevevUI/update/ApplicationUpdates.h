#pragma once

#include "update/UpdateController.h"
#include "update/UpdatePresenter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

namespace devev {

class CommandSet;
class Preferences;
class WakeMonitor;

// The updater of the interactive application: the controller over this desktop (the preferences,
// the Qt event loop, a timer per scheduled check, the wake monitor) and its presenter in the
// notebook's window, with the "Check for Updates…" command and the About window's view of it.
class ApplicationUpdates : public QObject
{
    Q_OBJECT

public:
    ApplicationUpdates(std::shared_ptr<Preferences> prefs,
                       std::shared_ptr<platform::MainQueue> mainQueue, UpdatePresenter::View view,
                       const std::vector<std::string> &arguments, const EnvironmentMap &processEnv,
                       QObject *parent = nullptr);
    ~ApplicationUpdates() override;

    // The controller over this desktop, for the application and for the self-test.
    static std::shared_ptr<UpdateController>
    makeController(UpdatePreferenceAccess prefs, UpdateEnvironment environment,
                   std::string publicKeyBase64, std::shared_ptr<platform::MainQueue> mainQueue);
    // What the controller reads and writes of these preferences.
    static UpdatePreferenceAccess preferenceAccess(std::shared_ptr<Preferences> prefs);

    UpdateController &controller() const { return *controller_; }
    UpdatePresenter &presenter() const { return *presenter_; }

    // Attaches "checkForUpdates".
    void installCommands(CommandSet &commands);
    // The clean-up after a previous swap, and then the automatic schedule; each only when asked.
    void launch(bool handleLaunch, bool startSchedule);

    // The quit for the swap: every window-modal dialog ended, then the application's ordinary
    // quit; when the process still runs 3 s later, the quit's saving and the exit.
    std::function<void()> quit;
    std::function<void()> willTerminate;
    std::function<void(int)> exitProcess;
    int quitFallbackMilliseconds = 3000;
    void quitForUpdate();
    static void endSheetsBeforeQuit();

private:
    std::shared_ptr<Preferences> prefs_;
    std::shared_ptr<UpdateController> controller_;
    UpdatePresenter *presenter_;
    WakeMonitor *wake_;
};

} // namespace devev
