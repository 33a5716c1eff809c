#include "app/AppDelegate.h"

#include "app/MainWindow.h"
#include "drawer/PagesController.h"
#include "notebook/NotebookController.h"
#include "platform/QtMainQueue.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"

#include <QDir>
#include <QFile>

namespace devev {

AppDelegate::AppDelegate(AppEnvironment env)
    : env_(std::move(env))
    , mainQueue_(std::make_shared<platform::QtMainQueue>())
{ }

AppDelegate::~AppDelegate()
{
    // The window holds the notebook's views: it goes first.
    window_.reset();
    drawer_.reset();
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
    window_ = MainWindow::make(*notebook_, !env_.isolated);
    drawer_ = std::make_unique<PagesController>(*library_, *notebook_);
    notebook_->installDrawer(drawer_->view(), PagesController::width);
    notebook_->setDrawerWidth(notebook_->drawerWidth()); // clamped to the window as it is
    drawer_->setTitlebarHeight(28); // the title row MainWindow gives the notebook

    notebook_->loadNotes();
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

    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::applicationWillTerminate()
{
    if (notebook_)
        notebook_->notes().flush();
    if (library_)
        library_->flushAll();
    if (drawer_)
        drawer_->finalizePendingDeletion();
}

} // namespace devev
