// A share link carries any name at all, and the QR panel names the drawer's sheet: a name that
// holds a direction override, an open isolate or a zero-width space is shown as what it holds,
// isolated, and the title around it reads in its order.
#include "SharingHarness.h"
#include "sharing/SendToPhoneController.h"
#include "testsupport/ui/NamesInText.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace devev::testing {
namespace {

// The alert's title as its label draws it, in the label's font.
const QLabel *titleLabelOf(const SharingAlert &alert)
{
    for (const QLabel *label : alert.findChildren<QLabel *>()) {
        if (label->text() == alert.title())
            return label;
    }
    return nullptr;
}

void expectAddTitleInOrder(const SharingAlert *alert, const HostileName &name)
{
    ASSERT_TRUE(alert);
    const QString expected
        = "Add " + quotedIsolated(name.visible) + QStringLiteral(" from a link?");
    const QLabel *label = titleLabelOf(*alert);
    ASSERT_TRUE(label);
    EXPECT_TRUE(drawnInOrder(label->text(), expected, label->font()));
    EXPECT_TRUE(drawnInOrder(alert->windowTitle(), expected, alert->font()));
}

TEST(NamesInAlerts, TheAddQuestionOfAPastedLink)
{
    for (const HostileName &name : hostileNames()) {
        SCOPED_TRACE(name.what);
        SharingHarness harness;
        const std::string stored = name.stored.toStdString();
        harness.clipboard.setContent(qLinkOf({stored, "1 + 2", std::nullopt}));
        pressKey(&harness.editor(), Qt::Key_V, Qt::ControlModifier);
        expectAddTitleInOrder(harness.openAlert(), name);

        // What is added is the name as the link holds it.
        SharingHarness::answer(harness.openAlert(), QStringLiteral("Add Sheet"));
        EXPECT_EQ(harness.page(*harness.library->selectedID())->name, name.stored);
    }
}

TEST(NamesInAlerts, TheAddQuestionOfOpenSheetFromLink)
{
    for (const HostileName &name : hostileNames()) {
        SCOPED_TRACE(name.what);
        SharingHarness harness;
        harness.clipboard.setContent(qLinkOf({name.stored.toStdString(), "", std::nullopt}));
        ASSERT_TRUE(harness.commands.trigger(u"openFromLink"));
        expectAddTitleInOrder(harness.openAlert(), name);
    }
}

TEST(NamesInAlerts, TheQrPanelsTitle)
{
    for (const HostileName &name : hostileNames()) {
        SCOPED_TRACE(name.what);
        SharingHarness harness;
        harness.library->rename(*harness.library->selectedID(), name.stored);
        ASSERT_TRUE(harness.commands.trigger(u"shareAsQRCode"));
        const QLabel &title = *harness.sharing->qrPanel()->titleLabel();
        const QString expected = "Scan to Open " + quotedIsolated(name.visible);
        EXPECT_TRUE(drawnInOrder(title.accessibleName(), expected, title.font()));
        // Drawn within the panel's width: whole, or with its middle cut and the name isolated.
        if (title.text() != expected) {
            EXPECT_TRUE(title.text().contains(QChar(0x2026))) << spelled(title.text());
            EXPECT_TRUE(drawnInOrder(title.text(), title.text(), title.font()));
        }
    }
}

} // namespace
} // namespace devev::testing
