/*
 * Drives a notebook widget with synthetic key events and flushes its paints within the same call,
 * so a caller timing that call measures both the edit and its drawing. The key helpers send press
 * and release straight to the editor, then deliver the queued updates. The window needs a live
 * QApplication, which the entry function creates before it runs the benchmarks.
 */
#include "NotebookBench.h"

#include "notebook/NotebookTextView.h"
#include "platform/QtMainQueue.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "storage/MemoryIntStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace devev::bench {

namespace {

void press(QWidget *target, int key, const QString &text)
{
    // sendEvent delivers before it returns and takes no ownership, so both events can live on the
    // stack.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

void flushPaint(NotebookTextView *editor)
{
    // A null receiver delivers the pending update requests of every widget.
    QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QApplication::sendPostedEvents(editor->viewport(), QEvent::UpdateLater);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void typeDigitOrDelete(NotebookTextView *editor, bool &typeDigit)
{
    if (typeDigit)
        press(editor, Qt::Key_7, QStringLiteral("7"));
    else
        press(editor, Qt::Key_Backspace, QString());
    // The caller keeps the flag: starting from true, one call types 7 and the next deletes it.
    typeDigit = !typeDigit;
    flushPaint(editor);
}

void pressKey(NotebookTextView *editor, int key)
{
    press(editor, key, QString());
    flushPaint(editor);
}

NotebookWindow::NotebookWindow(std::shared_ptr<NoteStore> notes, const QString &ratesFolder)
    : prefs(std::make_shared<Preferences>(std::make_shared<MemoryIntStore>()))
{
    auto rates = std::make_shared<RatesService>(
        std::filesystem::path(
            QDir(ratesFolder).filePath(QStringLiteral("rates.json")).toStdString()),
        std::make_shared<OfflineFetcher>(), nullptr, std::make_shared<platform::QtMainQueue>());
    notebook = std::make_unique<NotebookController>(prefs, std::move(notes), rates);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notebook->rootView());
    window.resize(749, 516);
    window.show();
}

NotebookWindow::~NotebookWindow()
{
    // Members go in reverse order, the window before the notebook, so the notes' signals are cut
    // from the notebook first.
    notebook->notes().disconnect(notebook.get());
}

int runWidgetBenchmarks(int argc, char **argv)
{
    // Qt picks its platform while QApplication is constructed, so this must come before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the flags it knows out of argv; anything left over ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace devev::bench
