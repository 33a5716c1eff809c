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
#include "testsupport/ui/NotebookHarness.h"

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
    {
        notebook->setPasteboard(clipboard.board);
        sharing = std::make_unique<SheetSharing>(*library, *notebook);
        sharing->beep = [this] { ++beeps; };
        QObject::connect(sharing.get(), &SheetSharing::alertShown,
                         [this](SharingAlert *alert) { alerts.append(alert); });
        sharing->installCommands(commands);
        base.launch();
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

    NotebookHarness base;
    PageLibrary *library = &base.library();
    NotebookController *notebook = &base.notebook();
    QWidget *window = &base.window();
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
