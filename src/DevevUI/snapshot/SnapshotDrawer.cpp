#include "snapshot/SnapshotDrawer.h"

#include "drawer/PagesController.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "snapshot/Snapshot.h"
#include "storage/PageLibrary.h"

namespace devev::Snapshot {

namespace {

struct SampleSheet
{
    const char *name;
    const char *color; // hexadecimal sRGB, as the library keeps colours
};

// Created in this order; the library's own last sheet then becomes the open one.
constexpr SampleSheet namedSheets[] = {
    {"Groceries", "69DB7C"},
    {"Japan trip", "4DABF7"},
    {"Freelance hours", "FFA94D"},
};
constexpr SampleSheet openSheet{"Weekend in Lisbon", "DFFF57"};

// The window manager draws its title bar outside the content, so the notebook lays out its own
// title row at the standard height (as the main window does) and the drawer's header goes below it.
constexpr double titlebarHeight = 28;

void label(PageLibrary &library, const QString &id, const SampleSheet &sheet)
{
    library.rename(id, QString::fromUtf8(sheet.name));
    library.setColor(id, QString::fromLatin1(sheet.color));
}

} // namespace

void installSampleDrawer(Scene &scene, const QString &libraryFolder)
{
    scene.library = std::make_unique<PageLibrary>(libraryFolder);
    PageLibrary &library = *scene.library;
    for (const SampleSheet &sheet : namedSheets) {
        const PageLibrary::Page page = library.create(platform::currentInstant(), true);
        label(library, page.id, sheet);
    }
    if (!library.pages().empty()) {
        const QString last = library.pages().back().id;
        label(library, last, openSheet);
        library.select(last);
    }

    NotebookController &notebook = *scene.notebook;
    scene.drawer = std::make_unique<PagesController>(library, notebook);
    notebook.shell().installDrawer(scene.drawer->view(), PagesController::width);
    notebook.shell().setDrawerWidth(
        notebook.shell().drawerWidth()); // clamped to the window as it is
    scene.drawer->setTitlebarHeight(titlebarHeight);
}

} // namespace devev::Snapshot
