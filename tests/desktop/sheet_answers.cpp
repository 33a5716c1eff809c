// Prints the answers the notebook window shows for a sheet file, one "<line>\t<answer>" row per
// line that has one (lines counted from 0), so that a desktop run can check what was typed.

#include "notebook/NotebookController.h"
#include "platform/QtMainQueue.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "storage/MemoryIntStore.h"
#include "storage/NoteStore.h"
#include "storage/Preferences.h"

#include <cstdio>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sheet_answers SHEET_FILE\n");
        return 2;
    }
    QTemporaryDir scratch;
    auto prefs = std::make_shared<devev::Preferences>(std::make_shared<devev::MemoryIntStore>());
    auto notes = std::make_shared<devev::NoteStore>(QString::fromLocal8Bit(argv[1]));
    auto rates = std::make_shared<devev::RatesService>(
        std::filesystem::path(scratch.filePath(QStringLiteral("rates.json")).toStdString()),
        std::make_shared<devev::OfflineFetcher>(), nullptr,
        std::make_shared<devev::platform::QtMainQueue>());
    devev::NotebookController notebook(prefs, notes, rates);
    notebook.loadNotes();
    for (const auto &[line, answer] : notebook.results().displayed())
        std::printf("%lld\t%s\n", static_cast<long long>(line), answer.toUtf8().constData());
    return 0;
}
