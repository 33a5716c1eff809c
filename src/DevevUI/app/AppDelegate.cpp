#include "app/AppDelegate.h"

#include "app/AppIcon.h"
#include "app/AuxiliaryWindows.h"
#include "app/CommandsInEveryWindow.h"
#include "app/FirstFrame.h"
#include "app/MainWindow.h"
#include "app/MenuEscape.h"
#include "app/StorageNotices.h"
#include "chrome/HelpButton.h"
#include "commands/CommandTable.h"
#include "drawer/PagesController.h"
#include "info/DevevInfo.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "notebook/StatusLine.h"
#include "notebook/WindowUndo.h"
#include "platform/ExitTask.h"
#include "platform/FileBytes.h"
#include "platform/QtMainQueue.h"
#include "platform/TerminationSignals.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "selfcheck/ShortcutCheck.h"
#include "sharing/SheetSharing.h"
#include "snake/SnakeController.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"
#include "storage/ShownName.h"
#include "update/ApplicationUpdates.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSystemTrayIcon>

namespace devev {

namespace {

// "“One”", "“One” and “Two”", "“One” and 2 other sheets", each name isolated.
QString sheetNames(const std::vector<PageLibrary::Page> &pages)
{
    if (pages.size() == 1)
        return quotedName(pages[0].name);
    if (pages.size() == 2)
        return quotedName(pages[0].name) + QStringLiteral(" and ") + quotedName(pages[1].name);
    return quotedName(pages[0].name) + QStringLiteral(" and %1 other sheets").arg(pages.size() - 1);
}

bool isOrdinaryWindow(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && widget->isVisible()
           && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
}

} // namespace

AppDelegate::AppDelegate(AppEnvironment env)
    : env_(std::move(env))
    , mainQueue_(std::make_shared<platform::QtMainQueue>())
{
    quitEventLoop = [](int status) { QCoreApplication::exit(status); };
    writeLine = [](const QByteArray &line) {
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    connect(&desktop_, &platform::DesktopAccessibility::changed, this,
            &AppDelegate::accessibilityChanged);
    // A signal that comes before the event loop runs ends the process at once, whatever the launch
    // is busy with; nothing typed can be lost before then. From the loop's first turn on it
    // quits through applicationShouldTerminate(), which writes every sheet.
    terminationSignals_ = std::make_unique<platform::TerminationSignals>();
    connect(terminationSignals_.get(), &platform::TerminationSignals::received, this,
            [this] { terminate(); });
}

AppDelegate::~AppDelegate()
{
    exitSave_.reset();
    shortcutCheck_.reset();
    delete trayIcon_;
    sharing_.reset();
    updates_.reset();
    auxiliary_.reset();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // The window holds the notebook's views and the menu bar: it goes first.
    window_.reset();
    drawer_.reset();
    notebook_.reset();
}

void AppDelegate::setCheckFlags(const CheckFlags &flags)
{
    quitAfterLaunch = flags.quitAfterLaunch;
    runShortcutCheck = flags.runShortcutCheck;
    aboutCheckOnly = flags.aboutCheckOnly;
}

void AppDelegate::applicationDidFinishLaunching()
{
    QGuiApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    // The settings may fail to be written from the first setting on; the window says so later.
    notices_ = std::make_unique<StorageNotices>(env_.frameDefaults);
    prefs_ = std::make_shared<Preferences>(env_.prefsStore);

    // A first run's empty sheet is listed once the window is on screen (below).
    library_ = std::make_unique<PageLibrary>(env_.dataDirectory, platform::currentInstant,
                                             PageLibrary::trash, nullptr,
                                             PageLibrary::FirstRunIndex::waits);
    exitSave_ = std::make_unique<platform::ExitTask>([this] { saveAtProcessExit(); });
    const auto selected = library_->selected();
    std::shared_ptr<NoteStore> notes = library_->store(selected ? selected->id : QString());

    std::shared_ptr<RatesFetching> fetcher = env_.fetcher;
    if (!fetcher)
        fetcher = std::make_shared<OfflineFetcher>();
    auto rates = std::make_shared<RatesService>(
        std::filesystem::path(QFile::encodeName(env_.ratesPath()).toStdString()), fetcher,
        env_.cryptoFetcher, mainQueue_);
    // A cache write that the end of the last run cut short left its new file beside the cache;
    // the cache is fetched again, so nothing in it is lost.
    platform::removeLeftoversOfAtomicWrites(rates->cacheURL());

    notebook_ = std::make_unique<NotebookController>(
        prefs_, notes, rates, NotebookController::FirstEvaluation::whileBuilding);
    // A sheet list that cannot be kept is said in the status line, never hidden behind "Saved".
    notebook_->statusLine().setStorageProblem(library_->indexProblem());
    QPointer<NotebookController> notebook(notebook_.get());
    library_->onIndexProblem = [notebook](const std::optional<QString> &problem) {
        if (notebook)
            notebook->statusLine().setStorageProblem(problem);
    };
    notebook_->keepUnreadableSheetText = [this](const NoteStore &sheet, const QString &text) {
        return keepUnreadableSheetText(sheet, text);
    };
    window_ = MainWindow::make(*notebook_, env_.frameDefaults);
    drawer_ = std::make_unique<PagesController>(*library_, *notebook_);
    notebook_->shell().installDrawer(drawer_->view(), PagesController::width);
    notebook_->shell().setDrawerWidth(
        notebook_->shell().drawerWidth()); // clamped to the window as it is
    drawer_->setTitlebarHeight(28);        // the title row MainWindow gives the notebook

    makeUpdates();

    commands_ = std::make_unique<CommandSet>(this);
    installCommands();
    menuBar_ = buildMenu();
    MainWindow::setMenuBar(*window_, menuBar_);
    new CommandsInEveryWindow(*commands_, this, &responders_);

    desktop_.refresh();
    accessibilityChanged();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    return;
                desktop_.refresh();
                accessibilityChanged();
            });

    // Shown before the sheet goes in, so the editor knows its width and lays a long sheet out
    // once; nothing is painted before the sheet is in.
    window_->show();

    notebook_->loadNotes();
    notices_->attach(*library_, *notebook_, [this] {
        if (drawer_)
            drawer_->reload(false);
    });
    if (dataFolderUnclaimed)
        notices_->sayFolderUnclaimed();
    // The notebook read the rates cache as it loaded the sheet.
    if (env_.fetcher)
        notebook_->rates().refresh();
    ratesTimer_.setInterval(ratesRefreshMilliseconds);
    connect(&ratesTimer_, &QTimer::timeout, this, [this] {
        if (env_.fetcher && notebook_)
            notebook_->rates().refresh();
    });
    ratesTimer_.start();
    ratesLabelTimer_.setInterval(ratesLabelMilliseconds);
    connect(&ratesLabelTimer_, &QTimer::timeout, this, [this] {
        if (notebook_)
            notebook_->updateRatesLabel();
    });
    ratesLabelTimer_.start();

    // The first run's index waits for the first frame; the next flush writes it at the latest.
    afterFirstFrame(*window_, [this](const QSize &) {
        if (library_)
            library_->writeWaitingIndex();
    });
    // The icon is drawn in every size the desktop may ask for; the first frame does not show it.
    afterFirstFrame(*window_, [this](const QSize &) {
        const QIcon icon = appIcon();
        window_->setWindowIcon(icon);
        installTrayIcon(icon);
    });
    window_->raise();
    window_->activateWindow();

    // Every quit passes applicationShouldTerminate(), the signals of logout and Ctrl+C too.
    QCoreApplication::instance()->installEventFilter(this);
    startUpdates();
    startChecks();
}

void AppDelegate::makeUpdates()
{
    UpdatePresenter::View view;
    view.window = window_.get();
    view.notice = notebook_->statusLine().updateNotice();
    view.relayout = [this] { notebook_->statusLine().relayout(); };
    view.reduceMotion = [this] { return display_.reduceMotion; };
    std::vector<std::string> arguments;
    for (const QString &word : QCoreApplication::arguments())
        arguments.push_back(word.toStdString());
    updates_ = std::make_unique<ApplicationUpdates>(prefs_, mainQueue_, std::move(view), arguments,
                                                    processEnvironment());
    updates_->quit = [this] { terminate(0); };
    updates_->willTerminate = [this] { applicationWillTerminate(); };
}

void AppDelegate::startUpdates()
{
    // A check mode leaves the updater idle; an isolated run checks only with a test key.
    if (runShortcutCheck)
        return;
    const bool shouldStart
        = !quitAfterLaunch
          && (!env_.isolated || updates_->controller().environment().demoPublicKeyBase64);
    updates_->launch(!quitAfterLaunch, shouldStart);
}

void AppDelegate::installCommands()
{
    installApplicationCommands();

    AuxiliaryWindows::Setup windows;
    windows.prefs = prefs_;
    windows.dataDirectory = env_.dataDirectory;
    windows.mainWindow = [this] { return window_.get(); };
    windows.updateState
        = [this] { return updates_ ? updates_->controller().state() : UpdateState::idle(); };
    windows.reduceMotion = [this] { return display_.reduceMotion; };
    auxiliary_ = std::make_unique<AuxiliaryWindows>(std::move(windows));
    auxiliary_->installCommands(*commands_);
    auxiliary_->onUpdateClick = [this] {
        // The update sheet opens on the notebook, which comes forward first.
        showNotebook();
        updates_->presenter().showUpdateSheet();
    };
    connect(&updates_->presenter(), &UpdatePresenter::updateStateDidChange, auxiliary_.get(),
            &AuxiliaryWindows::updateStateChanged);
    updates_->installCommands(*commands_);
    notebook_->onAbout = [this] { commands_->trigger(u"showAbout"); };
    notebook_->onSettings = [this] { commands_->trigger(u"showSettings"); };
    notebook_->closeHelp = [this] { auxiliary_->closeHelp(); };
    connect(notebook_->shell().helpButton(), &QAbstractButton::clicked, this,
            [this] { commands_->trigger(u"showHelp"); });

    sharing_ = std::make_unique<SheetSharing>(*library_, *notebook_);
    sharing_->installCommands(*commands_);

    drawer_->installCommands(*commands_);
    commands_->setHandler(u"searchDrawer", [this] { drawer_->searchDrawer(); });
    connect(drawer_.get(), &PagesController::undoBarShownChanged, notebook_.get(),
            [this](bool shown) { notebook_->selectionSum().setUndoBarShowing(shown); });
    // The drawer's rows and context menu share through the sharing behaviour, which in turn
    // tidies the drawer when it adds a sheet.
    drawer_->offerPastedLink
        = [this](const QString &text) { return sharing_->offerPastedLink(text); };
    drawer_->shareAsLink = [this](const QString &id) { sharing_->shareAsLink(id); };
    drawer_->shareAsQRCode = [this](const QString &id) { sharing_->shareAsQRCode(id); };
    drawer_->openFromLink = [this] { sharing_->openFromLink(); };
    sharing_->clearSearch = [this] { drawer_->clearSearch(); };
    sharing_->reloadRows = [this] { drawer_->reload(false); };

    notebook_->snake().reduceMotion = [this] { return display_.reduceMotion; };

    notebook_->installCommands(*commands_);
    // The editor undoes through the notebook's history itself; the drawer's deletion is undone
    // from anywhere in the window, and the window's own Undo is that history too.
    responders_.setWindowResponder(window_.get(),
                                   std::make_shared<WindowUndoResponder>(notebook_->undo()));
    responders_.setResponder(window_.get(), std::make_shared<WindowUndoResponder>(
                                                notebook_->undo(), *notebook_->textView()));
    responders_.install(*commands_);
}

void AppDelegate::installApplicationCommands()
{
    commands_->setHandler(u"terminate", [this] { terminate(); });
    commands_->setHandler(u"hide", [this] { hideApplication(); });
    commands_->setHandler(u"unhideAllApplications", [this] { unhideAllApplications(); });
    // "Hide Others" has no meaning on a Linux desktop: it stays in the menu, disabled.
}

QMenuBar *AppDelegate::buildMenu()
{
    auto *bar = new QMenuBar;
    for (const auto &[menuId, title] : commandMenus()) {
        QMenu *menu = bar->addMenu(title);
        menu->setObjectName(title);
        for (const CommandRow &row : commandTable()) {
            if (row.menu != menuId)
                continue;
            if (row.separatorBefore)
                menu->addSeparator();
            menu->addAction(commands_->action(row.id));
        }
        connect(menu, &QMenu::aboutToShow, commands_.get(), [this] { commands_->validate(); });
    }
    MenuEscape::install(bar);
    // The drawer item's first title follows the drawer; validation keeps it current.
    commands_->action(u"toggleDrawer")
        ->setText(DrawerHost::drawerTitle(notebook_->shell().isDrawerOpen()));
    return bar;
}

void AppDelegate::installTrayIcon(const QIcon &icon)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    trayIcon_ = new QSystemTrayIcon(icon);
    trayIcon_->setToolTip(QString::fromLatin1(DevevInfo::appName));
    auto *menu = new QMenu(window_.get());
    menu->addAction(QStringLiteral("Show ") + QString::fromLatin1(DevevInfo::appName), this,
                    [this] { reopen(); });
    menu->addAction(menuTitles().quit, this, [this] { terminate(); });
    trayIcon_->setContextMenu(menu);
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    reopen();
            });
    trayIcon_->show();
}

void AppDelegate::startChecks()
{
    if (env_.isolated && runShortcutCheck)
        QTimer::singleShot(shortcutCheckDelayMilliseconds, this, [this] { startShortcutCheck(); });
    if (quitAfterLaunch) {
        const int delay = static_cast<int>(*quitAfterLaunch * 1000);
        QTimer::singleShot(delay, this, [this] { runLaunchCheck(); });
    }
}

void AppDelegate::startShortcutCheck()
{
    shortcutCheck_ = std::make_unique<ShortcutCheck>(*this);
    shortcutCheck_->aboutOnly = aboutCheckOnly;
    shortcutCheck_->forcedFailure = env_.forcedCheckFailure;
    shortcutCheck_->start();
}

void AppDelegate::runLaunchCheck()
{
    const bool good = window_ && window_->isVisible() && notebook_
                      && notebook_->textView()->window() == window_.get();
    writeLine(good ? "LAUNCH_OK" : "LAUNCH_FAILED");
    terminate();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()
        && !applicationShouldTerminate())
        return true;
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::keepUnreadableSheetText(const NoteStore &sheet, const QString &text)
{
    if (!library_)
        return false;
    const std::size_t sheets = library_->pages().size();
    const auto where
        = library_->keepTextOfUnreadableFile(QFileInfo(sheet.path()).completeBaseName(), text);
    // A new sheet has the library's notice; a file of the data folder has only this sentence. Said
    // after the work at hand, as the notice is: the notebook may be switching sheets just now.
    if (where && library_->pages().size() == sheets) {
        QTimer::singleShot(0, this, [this, sentence = *where] {
            if (notebook_)
                notebook_->statusLine().flashStorageNotice(sentence);
        });
    }
    return where.has_value();
}

bool AppDelegate::applicationShouldTerminate()
{
    if (!notebook_)
        return true;
    notebook_->notes().flush();
    notebook_->keepTextOfUnreadableFile();
    if (library_)
        library_->flushAll();
    const QString refusal = quitRefusal();
    if (refusal.isEmpty() || quitRefused_)
        return true;
    quitRefused_ = true;
    notebook_->statusLine().showStatusError(refusal + QLatin1Char('.'),
                                            QStringLiteral("Quit again to quit without saving."));
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    return false;
}

QString AppDelegate::quitRefusal() const
{
    std::vector<PageLibrary::Page> unsaved
        = library_ ? library_->unsavedPages() : std::vector<PageLibrary::Page>{};
    const NoteStore &open = notebook_->notes();
    // Text the editor kept through a file another program left unreadable is the open sheet's,
    // unsaved when it could not be written elsewhere either.
    const bool openUnsaved = open.hasUnsavedText() || notebook_->holdsTextOfUnreadableFile();
    if (notebook_->holdsTextOfUnreadableFile() && library_) {
        const QString openID = QFileInfo(open.path()).completeBaseName();
        std::vector<PageLibrary::Page> ordered;
        for (const PageLibrary::Page &page : library_->pages()) {
            if (page.id == openID
                || std::any_of(unsaved.begin(), unsaved.end(),
                               [&](const PageLibrary::Page &other) { return other.id == page.id; }))
                ordered.push_back(page);
        }
        unsaved = std::move(ordered);
    }
    if (unsaved.empty())
        return openUnsaved ? open.statusText() : QString();
    // The reason of the open sheet when it is one of them, else of the first.
    const NoteStore *first = &*library_->store(unsaved.front().id);
    const NoteStore &reasonOf = openUnsaved ? open : *first;
    QString reason = reasonOf.statusText();
    const QString prefix = QStringLiteral("Not saved: ");
    if (reason.startsWith(prefix))
        reason.remove(0, prefix.size());
    return prefix + sheetNames(unsaved) + QStringLiteral(" (") + reason + QLatin1Char(')');
}

void AppDelegate::saveAtProcessExit()
{
    // The notices of a new sheet wait for an event loop that never runs again.
    if (notebook_)
        notebook_->keepTextOfUnreadableFile();
    if (library_)
        library_->flushAllSilently();
}

void AppDelegate::applicationWillTerminate()
{
    if (notebook_) {
        notebook_->notes().flush();
        notebook_->keepTextOfUnreadableFile();
    }
    if (library_) {
        library_->flushAll();
    }
    // The drawer ends its undo bar first; the library then makes any deletion still pending final.
    if (drawer_)
        drawer_->finalizePendingDeletion();
    if (library_)
        library_->finalizeDeletion();
    if (shortcutCheck_ && !quitReported_) {
        quitReported_ = true;
        writeLine("PASS \xe2\x8c\x98Q Quit");
    }
}

void AppDelegate::terminate(int status)
{
    if (!applicationShouldTerminate())
        return;
    applicationWillTerminate();
    quitEventLoop(status);
}

void AppDelegate::reopen()
{
    unhideAllApplications();
    showNotebook();
}

void AppDelegate::showNotebook()
{
    if (!window_)
        return;
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    notebook_->textView()->setFocus();
}

void AppDelegate::hideApplication()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!isOrdinaryWindow(widget))
            continue;
        if (!hiddenWindows_.contains(widget))
            hiddenWindows_.append(widget);
        widget->hide();
    }
}

void AppDelegate::unhideAllApplications()
{
    const auto windows = std::exchange(hiddenWindows_, {});
    for (const QPointer<QWidget> &widget : windows) {
        if (widget)
            widget->show();
    }
}

void AppDelegate::accessibilityChanged()
{
    display_ = platform::displayPreferences(desktop_.reading(), env_.displayVariables);
    if (notebook_ && notebook_->shell().reduceTransparency() != display_.reduceTransparency)
        notebook_->shell().setReduceTransparency(display_.reduceTransparency);
    if (drawer_)
        drawer_->setReduceMotion(display_.reduceMotion);
}

} // namespace devev
