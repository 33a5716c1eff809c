#pragma once

#include "app/AppEnvironment.h"
#include "app/CommandLine.h"
#include "commands/CommandSet.h"
#include "commands/ResponderChain.h"
#include "platform/DesktopAccessibility.h"

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QIcon;
class QSystemTrayIcon;

namespace devev {

class ApplicationUpdates;
class AuxiliaryWindows;
class NoteStore;
class NotebookController;
class PageLibrary;
class SheetSharing;
class PagesController;
class Preferences;
class ShortcutCheck;
class StorageNotices;

namespace platform {
class ExitTask;
class QtMainQueue;
class TerminationSignals;
} // namespace platform

// Builds the application at launch in a fixed order, installs its commands and main menu, runs
// its timers, keeps it alive while its window is closed and saves everything at quit. Main thread
// only.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // Catches the termination signals from here on, so that one that comes while the first sheet
    // loads still ends the application through its quit.
    explicit AppDelegate(AppEnvironment env);
    ~AppDelegate() override;

    // --- Check modes, set by the entry point before the launch ----------------------------------
    // Seconds after launch until the launch check reports and quits; absent without the check.
    std::optional<double> quitAfterLaunch;
    bool runShortcutCheck = false;
    bool aboutCheckOnly = false;
    void setCheckFlags(const CheckFlags &flags);
    // The data folder's own lock file was not taken, so another launch could write the folder
    // beside this one: the window says so from its launch on.
    bool dataFolderUnclaimed = false;

    // --- What it holds --------------------------------------------------------------------------
    const AppEnvironment &env() const { return env_; }
    QWidget *window() const { return window_.get(); }
    NotebookController *notebook() const { return notebook_.get(); }
    PageLibrary *library() const { return library_.get(); }
    // The one command set; exists from the launch on.
    CommandSet *commands() const { return commands_.get(); }
    ResponderChain &responders() { return responders_; }
    QMenuBar *menuBar() const { return menuBar_; }
    QSystemTrayIcon *trayIcon() const { return trayIcon_; }
    AuxiliaryWindows *auxiliaryWindows() const { return auxiliary_.get(); }
    SheetSharing *sharing() const { return sharing_.get(); }
    // The updater with its notice, sheet and alerts; exists from the launch on.
    ApplicationUpdates *updates() const { return updates_.get(); }
    const platform::DisplayPreferences &displayPreferences() const { return display_; }
    PagesController *drawer() const { return drawer_.get(); }
    // The self-check once started; its presence also tells the quit that a self-check ran.
    ShortcutCheck *shortcutCheck() const { return shortcutCheck_.get(); }

    // --- Seams ----------------------------------------------------------------------------------
    // Ends the event loop with the exit status; QCoreApplication::exit unless replaced.
    std::function<void(int)> quitEventLoop;
    // Writes one line of the check modes' output, flushed at once; standard output unless
    // replaced.
    std::function<void(const QByteArray &)> writeLine;

    // --- Launch and quit ------------------------------------------------------------------------
    // Preferences, the sheet library and the open sheet's store, the rates service, the notebook
    // and its window, the commands and the main menu, the display settings, the sheet loaded and
    // evaluated, the rates cache and the timers, the window shown, then the check the flags ask
    // for.
    void applicationDidFinishLaunching();
    // The quit: the open sheet and every sheet of the library are written and a deletion still
    // waiting for its undo becomes final. Harmless when repeated and when called outside a normal
    // termination.
    void applicationWillTerminate();
    // Asked before every quit (the Quit command, the last window closed, SIGTERM, SIGINT or
    // SIGHUP): writes every sheet and refuses the first quit while any of them holds text that
    // could not be written, so the window stays and the status line names the sheet and says why.
    // The next quit goes ahead.
    bool applicationShouldTerminate();
    // The process ends without the quit (the display connection broke): every sheet's pending text
    // is written, and nothing on the screen is touched.
    void saveAtProcessExit();
    // Quits the application: the quit above, then the event loop ends with the status. Quit
    // DEVEV, the launch check, the tray icon and a termination signal all come here.
    void terminate(int status = 0);
    // The application stays when its last window closes.
    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

    // --- Actions --------------------------------------------------------------------------------
    // Brings the application back (a second launch, the tray icon): hidden windows first, then the
    // notebook's window in front with the editor focused.
    void reopen();
    // The main window key and in front, the editor focused.
    void showNotebook();
    // Hide DEVEV: remembers the visible windows and hides them.
    void hideApplication();
    // Show All: shows the windows Hide DEVEV hid.
    void unhideAllApplications();
    // Reads the desktop's display settings again and applies them.
    void accessibilityChanged();
    // The launch check: "LAUNCH_OK" when the main window is visible with the editor in it, else
    // "LAUNCH_FAILED"; then the normal quit.
    void runLaunchCheck();

    static constexpr int ratesRefreshMilliseconds = 3600 * 1000;
    static constexpr int ratesLabelMilliseconds = 60 * 1000;
    static constexpr int shortcutCheckDelayMilliseconds = 800;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenuBar *buildMenu();
    // Every owner of commands attaches its handlers and validators here, once, before the menu
    // is built: the application's own, then the standard commands of the responder chain.
    void installCommands();
    void installApplicationCommands();
    void installTrayIcon(const QIcon &icon);
    void startChecks();
    void startShortcutCheck();
    void makeUpdates();
    void startUpdates();

    QString quitRefusal() const;
    // Writes text the editor kept through the open sheet's unreadable file where the library keeps
    // text a sheet's file cannot take, and has the status line say where.
    bool keepUnreadableSheetText(const NoteStore &sheet, const QString &text);

    AppEnvironment env_;
    std::shared_ptr<platform::QtMainQueue> mainQueue_;
    std::unique_ptr<platform::TerminationSignals> terminationSignals_;
    // Goes after the library, whose callbacks it receives.
    std::unique_ptr<StorageNotices> notices_;
    std::shared_ptr<Preferences> prefs_;
    std::unique_ptr<PageLibrary> library_;
    std::unique_ptr<platform::ExitTask> exitSave_;
    std::unique_ptr<NotebookController> notebook_;
    std::unique_ptr<PagesController> drawer_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<CommandSet> commands_;
    std::unique_ptr<AuxiliaryWindows> auxiliary_;
    std::unique_ptr<SheetSharing> sharing_;
    std::unique_ptr<ApplicationUpdates> updates_;
    ResponderChain responders_{this};
    QPointer<QMenuBar> menuBar_;
    QSystemTrayIcon *trayIcon_ = nullptr;
    platform::DesktopAccessibility desktop_;
    platform::DisplayPreferences display_;
    QList<QPointer<QWidget>> hiddenWindows_;
    QTimer ratesTimer_;
    QTimer ratesLabelTimer_;
    bool quitRefused_ = false;
    std::unique_ptr<ShortcutCheck> shortcutCheck_;
    bool quitReported_ = false;
};

} // namespace devev
