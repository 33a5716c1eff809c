#pragma once

#include "commands/CommandSet.h"
#include "notebook/NotebookController.h"
#include "platform/Pasteboard.h"
#include "platform/QtMainQueue.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "sharing/SharingAlert.h"
#include "sharing/SheetSharing.h"
#include "storage/MemoryIntStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>
#include <memory>

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

namespace devev::testing {

// A clipboard of the test's own, holding a text of its own at first: what sharing writes stays in
// the test.
struct FakeClipboard
{
    FakeClipboard() { board->writeText(QStringLiteral("earlier clipboard text")); }

    QString content() const { return board->text().value_or(QString()); }
    void setContent(const QString &text) { board->writeText(text); }
    // The writes after the first text.
    int writes() const { return board->writes() - 1; }

    std::shared_ptr<platform::MemoryPasteboard> board
        = std::make_shared<platform::MemoryPasteboard>();
};

// The notebook over a fresh data folder in a shown window, its sheet library, the command set and
// the sharing behaviour over a fake clipboard. Every alert sharing shows is kept in `alerts`.
class SharingHarness
{
public:
    SharingHarness()
        : queue_(std::make_shared<platform::QtMainQueue>())
    {
        prefs_ = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
        library = std::make_unique<PageLibrary>(folder_.path());
        auto rates = std::make_shared<RatesService>(
            std::filesystem::path(QDir(folder_.path()).filePath("rates.json").toStdString()),
            std::make_shared<OfflineFetcher>(), nullptr, queue_);
        notebook = std::make_unique<NotebookController>(
            prefs_, library->store(*library->selectedID()), rates);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(notebook->rootView());
        window->resize(749, 516);
        notebook->setPasteboard(clipboard.board);
        sharing = std::make_unique<SheetSharing>(*library, *notebook);
        sharing->beep = [this] { ++beeps; };
        QObject::connect(sharing.get(), &SheetSharing::alertShown,
                         [this](SharingAlert *alert) { alerts.append(alert); });
        sharing->installCommands(commands);
        window->show();
        notebook->loadNotes();
        notebook->textView()->setFocus();
    }

    ~SharingHarness()
    {
        sharing.reset();
        window.reset();
        notebook.reset();
    }

    NotebookTextView &editor() { return *notebook->textView(); }

    // The last alert shown, while it is still open.
    SharingAlert *openAlert() const
    {
        return !alerts.isEmpty() && alerts.last() && alerts.last()->isVisible()
                   ? alerts.last().data()
                   : nullptr;
    }

    // Presses the alert's button with the title.
    static void answer(SharingAlert *alert, const QString &button)
    {
        for (QPushButton *candidate : alert->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString();
    }

    const PageLibrary::Page *page(const QString &id) const
    {
        for (const PageLibrary::Page &page : library->pages()) {
            if (page.id == id)
                return &page;
        }
        return nullptr;
    }

    QTemporaryDir folder_;
    std::shared_ptr<platform::QtMainQueue> queue_;
    std::shared_ptr<Preferences> prefs_;
    std::unique_ptr<PageLibrary> library;
    std::unique_ptr<NotebookController> notebook;
    std::unique_ptr<QWidget> window;
    FakeClipboard clipboard;
    CommandSet commands;
    std::unique_ptr<SheetSharing> sharing;
    QList<QPointer<SharingAlert>> alerts;
    int beeps = 0;
};

inline std::string linkOf(const ShareLink::Sheet &sheet)
{
    return *ShareLink::link(sheet);
}

inline QString qLinkOf(const ShareLink::Sheet &sheet)
{
    return QString::fromStdString(linkOf(sheet));
}

} // namespace devev::testing
