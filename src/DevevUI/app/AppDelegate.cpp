#include "app/AppDelegate.h"

#include "app/MainWindow.h"
#include "notebook/NotebookController.h"
#include "platform/QtMainQueue.h"
#include "platform/TerminationSignals.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>

namespace devev {

AppDelegate::AppDelegate(AppEnvironment env)
    : env_(std::move(env))
    , mainQueue_(std::make_shared<platform::QtMainQueue>())
{ }

AppDelegate::~AppDelegate()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // The window holds the notebook's views: it goes first.
    window_.reset();
    notebook_.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    prefs_ = std::make_shared<Preferences>(env_.prefsStore);

    library_ = std::make_unique<PageLibrary>(env_.dataDirectory);
    const auto selected = library_->selected();
    std::shared_ptr<NoteStore> notes = library_->store(selected ? selected->id : QString());

    std::shared_ptr<RatesFetching> fetcher = env_.fetcher;
    if (!fetcher)
        fetcher = std::make_shared<OfflineFetcher>();
    auto rates = std::make_shared<RatesService>(
        std::filesystem::path(QFile::encodeName(env_.ratesPath()).toStdString()), fetcher,
        env_.cryptoFetcher, mainQueue_);

    notebook_ = std::make_unique<NotebookController>(prefs_, notes, rates);
    // A sheet list that cannot be kept is said in the status line, never hidden behind "Saved".
    notebook_->setStorageProblem(library_->indexProblem());
    QPointer<NotebookController> notebook(notebook_.get());
    library_->onIndexProblem = [notebook](const std::optional<QString> &problem) {
        if (notebook)
            notebook->setStorageProblem(problem);
    };
    window_ = MainWindow::make(*notebook_, !env_.isolated);
    // Shown before the sheet goes in, so the editor knows its width and lays a long sheet out
    // once; nothing is painted before the sheet is in.
    window_->show();

    notebook_->loadNotes();
    if (const auto notice = library_->recoveryNotice())
        notebook_->flashStatus(*notice);
    RatesService &service = notebook_->rates();
    service.loadCache();
    if (env_.fetcher)
        service.refresh();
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

    window_->raise();
    window_->activateWindow();

    // Every quit passes applicationShouldTerminate(), the signals of logout and Ctrl+C too.
    QCoreApplication::instance()->installEventFilter(this);
    terminationSignals_ = std::make_unique<platform::TerminationSignals>();
    connect(terminationSignals_.get(), &platform::TerminationSignals::received, this,
            [] { QCoreApplication::quit(); });
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()
        && !applicationShouldTerminate())
        return true;
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::applicationShouldTerminate()
{
    if (!notebook_)
        return true;
    NoteStore &notes = notebook_->notes();
    notes.flush();
    if (notes.status().kind != NoteStore::Status::Kind::failed || quitRefused_)
        return true;
    quitRefused_ = true;
    notebook_->showStatusError(notes.statusText()
                               + QStringLiteral(". Quit again to quit without saving."));
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    return false;
}

void AppDelegate::applicationWillTerminate()
{
    if (notebook_)
        notebook_->notes().flush();
    if (library_)
        library_->flushAll();
}

} // namespace devev
