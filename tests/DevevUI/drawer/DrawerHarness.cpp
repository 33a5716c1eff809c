/*
 * Builds a notebook with its drawer for the drawer's tests, and gives short ways to fill the
 * library and read back what the drawer shows. The helpers that add or rename change the library
 * first and then reload the drawer, so rowTexts and rowOf see the change at once. pageNames and
 * idOf read the library instead of the rows.
 */
#include "DrawerHarness.h"

#include "notebook/NotebookShell.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"

#include <QDir>

namespace devev::testing {

// The callback writes to discarded, which is declared before base_ and therefore exists first and
// outlives it.
DrawerHarness::DrawerHarness(QSize windowSize)
    : base_(windowSize, {}, [this](const platform::Folder &folder, const QString &name) {
        discarded.append(folder.pathOf(name));
    })
{
    // Built from what base_ owns; as the later member, drawer_ is destroyed before it.
    drawer_ = std::make_unique<PagesController>(library(), notebook());
    drawer_->beep = [this] { ++beeps; };
    notebook().shell().installDrawer(drawer_->view(), PagesController::width);
    drawer_->setTitlebarHeight(28);
}

DrawerHarness::~DrawerHarness() = default;

QString DrawerHarness::firstSheet(const QString &name)
{
    // Needs at least one sheet, as front() of an empty list is undefined.
    const QString id = library().pages().front().id;
    library().rename(id, name);
    reload();
    return id;
}

QString DrawerHarness::addSheet(const QString &name, const std::optional<QString> &folder,
                                const QString &text)
{
    // Kept and selected again below, so that adding a sheet leaves the selection as it was. A
    // sheet must be selected already.
    const QString selected = *library().selectedID();
    const QString id = library().create(platform::currentInstant(), false).id;
    library().rename(id, name);
    library().place(id, folder, std::nullopt);
    library().select(selected);
    if (!text.isEmpty()) {
        auto store = library().store(id);
        store->textDidChange(text);
        store->flush();
    }
    reload();
    return id;
}

QString DrawerHarness::addFolder(const QString &name)
{
    // With two folders present, the third starts at index 0 and is moved to index 2.
    const QString id = library().createGroup().id;
    library().renameGroup(id, name);
    // New folders come first; tests list them in the order they add them.
    library().moveGroup(0, static_cast<std::ptrdiff_t>(library().groups().size()) - 1);
    reload();
    return id;
}

QStringList DrawerHarness::rowTexts() const
{
    QStringList texts;
    for (const DrawerRow &row : drawer_->rows()) {
        if (const auto *page = row.asPage())
            texts.append(page->name);
        else if (const auto *group = row.asGroup())
            texts.append(QStringLiteral("folder:") + group->name);
        else if (const auto *section = row.asSection())
            texts.append(QStringLiteral("§") + section->title);
        else
            texts.append(QStringLiteral("§Pinned"));
    }
    return texts;
}

QStringList DrawerHarness::pageNames() const
{
    QStringList names;
    for (const PageLibrary::Page &page : library().pages())
        names.append(page.name);
    return names;
}

int DrawerHarness::rowOf(const QString &text) const
{
    // Gives -1 when no row has the text, and the first row when several do.
    return static_cast<int>(rowTexts().indexOf(text));
}

QString DrawerHarness::idOf(const QString &name) const
{
    // Sheets come first, so a sheet hides a folder of the same name. An unknown name gives an
    // empty id.
    for (const PageLibrary::Page &page : library().pages()) {
        if (page.name == name)
            return page.id;
    }
    for (const PageLibrary::Group &group : library().groups()) {
        if (group.name == name)
            return group.id;
    }
    return {};
}

} // namespace devev::testing
