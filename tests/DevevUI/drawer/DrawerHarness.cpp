#include "DrawerHarness.h"

#include "platform/QtMainQueue.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "storage/MemoryIntStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"

#include <QDir>
#include <QVBoxLayout>

namespace devev::testing {

DrawerHarness::DrawerHarness(QSize windowSize)
    : folder_(std::make_unique<QTemporaryDir>())
    , dataDirectory_(folder_->path())
    , queue_(std::make_shared<platform::QtMainQueue>())
{
    prefs_ = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    library_
        = std::make_unique<PageLibrary>(dataDirectory_, PageLibrary::currentInstant,
                                        [this](const QString &file) { discarded.append(file); });
    auto notes = library_->store(library_->selected()->id);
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
    drawer_ = std::make_unique<PagesController>(*library_, *notebook_);
    drawer_->beep = [this] { ++beeps; };
    notebook_->installDrawer(drawer_->view(), PagesController::width);
    drawer_->setTitlebarHeight(28);
}

DrawerHarness::~DrawerHarness()
{
    window_.reset();
    drawer_.reset();
    notebook_.reset();
}

void DrawerHarness::launch()
{
    window_->show();
    notebook_->loadNotes();
    notebook_->textView()->setFocus();
    spinEventLoop(1);
}

QString DrawerHarness::firstSheet(const QString &name)
{
    const QString id = library_->pages().front().id;
    library_->rename(id, name);
    reload();
    return id;
}

QString DrawerHarness::addSheet(const QString &name, const std::optional<QString> &folder,
                                const QString &text)
{
    const QString selected = *library_->selectedID();
    const QString id = library_->create(PageLibrary::currentInstant(), false).id;
    library_->rename(id, name);
    library_->place(id, folder, std::nullopt);
    library_->select(selected);
    if (!text.isEmpty()) {
        auto store = library_->store(id);
        store->textDidChange(text);
        store->flush();
    }
    reload();
    return id;
}

QString DrawerHarness::addFolder(const QString &name)
{
    const QString id = library_->createGroup().id;
    library_->renameGroup(id, name);
    // New folders come first; tests list them in the order they add them.
    library_->moveGroup(0, static_cast<std::ptrdiff_t>(library_->groups().size()) - 1);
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
    for (const PageLibrary::Page &page : library_->pages())
        names.append(page.name);
    return names;
}

int DrawerHarness::rowOf(const QString &text) const
{
    return static_cast<int>(rowTexts().indexOf(text));
}

QString DrawerHarness::idOf(const QString &name) const
{
    for (const PageLibrary::Page &page : library_->pages()) {
        if (page.name == name)
            return page.id;
    }
    for (const PageLibrary::Group &group : library_->groups()) {
        if (group.name == name)
            return group.id;
    }
    return {};
}

} // namespace devev::testing
