#pragma once

// What the window's benchmarks share: a notebook in a window of the default size, shown on the
// offscreen platform, and the program's entry that sets that platform up.

#include "notebook/NotebookController.h"
#include "storage/NoteStore.h"
#include "storage/Preferences.h"

#include <memory>

#include <QString>
#include <QWidget>

namespace devev::bench {

struct NotebookWindow
{
    // The notebook over the sheet's store, with rates offline and their cache in `ratesFolder`.
    NotebookWindow(std::shared_ptr<NoteStore> notes, const QString &ratesFolder);
    ~NotebookWindow();

    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<NotebookController> notebook;
    QWidget window;
};

// A digit typed into the editor, or its deletion, turn about (so the sheet keeps its size run
// after run), and the paint the key asked for, now rather than at the next turn of the event loop.
void typeDigitOrDelete(NotebookTextView *editor, bool &typeDigit);
// A key that types nothing (a caret move), and the paint it asked for.
void pressKey(NotebookTextView *editor, int key);

// Runs the registered benchmarks in a QApplication on the offscreen platform.
int runWidgetBenchmarks(int argc, char **argv);

} // namespace devev::bench
