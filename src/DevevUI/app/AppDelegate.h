#pragma once

#include "app/AppEnvironment.h"

#include <memory>

#include <QObject>
#include <QTimer>
#include <QWidget>

namespace devev {

class NotebookController;
class PageLibrary;
class PagesController;
class Preferences;

namespace platform {
class QtMainQueue;
}

// Builds the application at launch in a fixed order, runs its timers and saves everything at quit.
// Main thread only.
class AppDelegate : public QObject
{
public:
    explicit AppDelegate(AppEnvironment env);
    ~AppDelegate() override;

    const AppEnvironment &env() const { return env_; }
    QWidget *window() const { return window_.get(); }
    NotebookController *notebook() const { return notebook_.get(); }
    PageLibrary *library() const { return library_.get(); }
    PagesController *drawer() const { return drawer_.get(); }

    // The launch: preferences, the sheet library and the open sheet's store, the rates service,
    // the notebook, its window, the sheet loaded and evaluated, the rates cache and the timers,
    // then the window shown.
    void applicationDidFinishLaunching();
    // The quit: the open sheet and every sheet of the library are written. Harmless when repeated.
    void applicationWillTerminate();

    static constexpr int ratesRefreshMilliseconds = 3600 * 1000;
    static constexpr int ratesLabelMilliseconds = 60 * 1000;

private:
    AppEnvironment env_;
    std::shared_ptr<platform::QtMainQueue> mainQueue_;
    std::shared_ptr<Preferences> prefs_;
    std::unique_ptr<PageLibrary> library_;
    std::unique_ptr<NotebookController> notebook_;
    std::unique_ptr<PagesController> drawer_;
    std::unique_ptr<QWidget> window_;
    QTimer ratesTimer_;
    QTimer ratesLabelTimer_;
};

} // namespace devev
