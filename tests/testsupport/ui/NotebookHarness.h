#pragma once

#include "notebook/NotebookController.h"
#include "storage/PageLibrary.h"
#include "testsupport/ui/WidgetTesting.h"

#include <functional>
#include <memory>

#include <QString>
#include <QTemporaryDir>
#include <QWidget>

namespace devev {
class Preferences;
class RatesService;
namespace platform {
class QtMainQueue;
class Scheduler;
} // namespace platform
} // namespace devev

namespace devev::testing {

// A notebook over a fresh data folder: the folder's sheet library and its selected sheet's store,
// settings in memory, rates offline. Its views stand in a window of the given size (not shown on
// any screen: the tests run on the offscreen platform). The library sends files whose deletion
// became final to `discard` (the Trash unless given), and its stores wait to save on the
// scheduler's timers (Qt's unless given).
class NotebookHarness
{
public:
    explicit NotebookHarness(QSize windowSize = {749, 516}, QString dataDirectory = {},
                             PageLibrary::Discard discard = PageLibrary::trash,
                             std::shared_ptr<platform::Scheduler> saveTimers = nullptr);
    ~NotebookHarness();

    NotebookController &notebook() { return *notebook_; }
    NotebookTextView &editor() { return *notebook_->textView(); }
    Preferences &prefs() { return *prefs_; }
    PageLibrary &library() { return *library_; }
    const PageLibrary &library() const { return *library_; }
    QWidget &window() { return *window_; }
    const QString &dataDirectory() const { return dataDirectory_; }
    // The open sheet's file.
    QString sheetFile() const;

    // Gives the editor keyboard focus and loads the sheet, as the launch does.
    void launch();

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString dataDirectory_;
    std::shared_ptr<platform::QtMainQueue> queue_;
    std::shared_ptr<Preferences> prefs_;
    std::unique_ptr<PageLibrary> library_;
    std::unique_ptr<NotebookController> notebook_;
    std::unique_ptr<QWidget> window_;
};

} // namespace devev::testing
