/*
 * Assembles a notebook from its real parts: the library picks the selected sheet, whose store goes
 * to the controller together with the preferences and the rates service. The constructor puts the
 * controller's root view in a window but neither shows it nor loads notes. Both wait for launch(),
 * which a test calls when it is ready.
 */
#include "testsupport/ui/NotebookHarness.h"

#include "platform/QtMainQueue.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "storage/MemoryIntStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace devev::testing {

NotebookHarness::NotebookHarness(QSize windowSize, QString dataDirectory,
                                 PageLibrary::Discard discard,
                                 std::shared_ptr<platform::Scheduler> saveTimers)
    : queue_(std::make_shared<platform::QtMainQueue>())
{
    // Only a folder made here is removed with the harness; a directory passed in stays, so a
    // second harness can open the same data.
    if (dataDirectory.isEmpty()) {
        folder_ = std::make_unique<QTemporaryDir>();
        dataDirectory = folder_->path();
    }
    dataDirectory_ = dataDirectory;
    prefs_ = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    library_ = std::make_unique<PageLibrary>(dataDirectory_, platform::currentInstant,
                                             std::move(discard), std::move(saveTimers));
    // Dereferenced unchecked: the library must have a selected sheet, even over an empty folder.
    const auto selected = library_->selected();
    auto notes = library_->store(selected->id);
    auto rates = std::make_shared<RatesService>(
        std::filesystem::path(QDir(dataDirectory_).filePath("rates.json").toStdString()),
        std::make_shared<OfflineFetcher>(), nullptr, queue_);
    notebook_ = std::make_unique<NotebookController>(prefs_, notes, rates);
    window_ = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notebook_->rootView());
    window_->resize(windowSize);
    notebook_->setTitlebarHeight(28);
}

NotebookHarness::~NotebookHarness()
{
    // The layout made the window the root view's parent, so the view goes with the window. The
    // controller follows while the library and folder still exist.
    window_.reset();
    notebook_.reset();
}

QString NotebookHarness::sheetFile() const
{
    return notebook_->notes().path();
}

void NotebookHarness::launch()
{
    window_->show();
    notebook_->loadNotes();
    editor().setFocus();
    spinEventLoop(1);
}

} // namespace devev::testing
