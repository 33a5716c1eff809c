/*
 * Builds an application delegate whose environment points at a temporary folder, and replaces its
 * quit and output hooks with ones that append to vectors a test can read. Construction only wires
 * this up; launch() then starts the application, activates its window and gives the text view
 * focus. The folder is declared before the delegate, so it still exists while the delegate is
 * destroyed.
 */
#pragma once

#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "notebook/NotebookController.h"
#include "storage/NoteStore.h"
#include "testsupport/ui/WidgetTesting.h"

#include <memory>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QWidget>

namespace devev::testing {

// A launched application over a fresh isolated data folder, whose quits and check lines are
// recorded instead of ending the test program.
class Shell
{
public:
    explicit Shell(AppEnvironment::ProcessEnvironment extra = {})
    {
        AppEnvironment::ProcessEnvironment env{{"DEVEV_DATA_DIR", folder.path().toStdString()},
                                               {"DEVEV_OFFLINE", "1"}};
        env.merge(extra);
        delegate = std::make_unique<AppDelegate>(AppEnvironment::live(env));
        // The hooks hold this object's address, so a Shell has to stay where it was made.
        delegate->quitEventLoop = [this](int status) { quits.push_back(status); };
        delegate->writeLine = [this](const QByteArray &line) { lines.push_back(line); };
    }

    void launch()
    {
        delegate->applicationDidFinishLaunching();
        activate(delegate->window());
        delegate->notebook()->textView()->setFocus();
    }

    static void activate(QWidget *window)
    {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // Waits for Qt to report the window active, because keyboard focus inside it takes effect
        // only then.
        spinUntil([window] { return QApplication::activeWindow() == window; }, 10000);
    }

    QString sheetFile() const { return delegate->notebook()->notes().path(); }
    NotebookTextView *editor() const { return delegate->notebook()->textView(); }

    QTemporaryDir folder;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<int> quits;
    std::vector<QByteArray> lines;
};

} // namespace devev::testing
