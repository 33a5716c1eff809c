/*
 * Checks the dialog that hands a sheet to a phone as a QR code. The tests build it straight from a
 * name, text and colour through `create`, which yields null when no link can be made, and then
 * read its labels, image, link and buttons. A fake clipboard is passed where a copy is checked;
 * elsewhere an empty one will do. The link's length steers the rest: it picks the hint, and past a
 * limit the image is dropped and the dialog shrinks.
 */
#include "SharingHarness.h"
#include "sharing/SendToPhoneController.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace devev::testing {
namespace {

TEST(SendToPhone, ThePanelNamesTheSheetAndShowsItsCode)
{
    FakeClipboard clipboard;
    const auto named
        = SendToPhoneController::create({"Budget", "1 + 2", "DFFF57"}, clipboard.board);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->panel()->windowTitle(), QStringLiteral("Scan to Open This Sheet"));
    // The name sits between U+2068 and U+2069, which isolate its writing direction, so a
    // right-to-left name cannot move the quotes around it.
    EXPECT_EQ(named->titleLabel()->text(), QStringLiteral("Scan to Open “\u2068Budget\u2069”"));
    ASSERT_TRUE(named->imageView());
    EXPECT_EQ(named->imageView()->size(), QSize(220, 220));
    EXPECT_EQ(named->imageView()->accessibleName(), QStringLiteral("QR Code for Budget"));
    EXPECT_EQ(named->panel()->width(), 360);
    // The link must decode back into a sheet, or the code would lead nowhere.
    EXPECT_TRUE(ShareLink::sheetFrom(named->link().toStdString()));

    const auto unnamed = SendToPhoneController::create({std::nullopt, "", std::nullopt}, {});
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->titleLabel()->text(), QStringLiteral("Scan to Open “\u2068Sheet\u2069”"));
    EXPECT_EQ(unnamed->imageView()->accessibleName(), QStringLiteral("QR Code for Sheet"));

    const QString longName = QString(200, QLatin1Char('w'));
    const auto elided
        = SendToPhoneController::create({longName.toStdString(), "", std::nullopt}, {});
    EXPECT_TRUE(elided->titleLabel()->text().contains(QStringLiteral("…")));
    // The text width must stay within 312, which is 48 less than the panel's 360, so a long name
    // is shortened instead of widening the panel.
    EXPECT_LE(elided->titleLabel()->sizeHint().width(), 312);
}

TEST(SendToPhone, TheHintFollowsTheLinksLength)
{
    const QString ordinary = QStringLiteral(
        "Point your phone’s camera at the code to open this sheet in the DEVEV web app. The sheet "
        "travels inside the link, so nothing is uploaded.");
    const QString longSheet = QStringLiteral(
        "Point your phone’s camera at the code to open this sheet in the DEVEV web app. It’s a "
        "long sheet, so hold the phone steady, or copy the link instead.");
    const QString tooLong = QStringLiteral(
        "This sheet is too long for a QR code. Copy the link and send it to your phone another "
        "way, such as in a message.");
    // The limit is inclusive: 2000 characters still count as ordinary and 2001 as long. Without a
    // code the length no longer matters, so even 100 gives the too-long text.
    EXPECT_EQ(SendToPhoneController::messageText(true, 2000), ordinary);
    EXPECT_EQ(SendToPhoneController::messageText(true, 2001), longSheet);
    EXPECT_EQ(SendToPhoneController::messageText(false, 100), tooLong);

    // Random text does not compress: its link is as long as the text makes it.
    std::string noise;
    // A fixed seed gives the same texts on each run. The multiplication wraps at 32 bits, and the
    // remainder 0 to 89 maps to the characters from '!' to 'z'. The state is shared between calls,
    // so the three texts differ.
    std::uint32_t state = 12345;
    const auto randomText = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            state = state * 1103515245 + 12345;
            text += static_cast<char>('!' + (state >> 16) % 90);
        }
        return text;
    };
    const auto shortPanel = SendToPhoneController::create({"A", randomText(100), std::nullopt}, {});
    const auto longPanel = SendToPhoneController::create({"B", randomText(2100), std::nullopt}, {});
    const auto hugePanel = SendToPhoneController::create({"C", randomText(9000), std::nullopt}, {});
    // Guards the expectation on the hint below: with a link of 2000 characters or fewer the
    // ordinary text would be right.
    ASSERT_GT(longPanel->link().size(), 2000);
    EXPECT_EQ(shortPanel->message()->text(), ordinary);
    EXPECT_EQ(longPanel->message()->text(), longSheet);
    ASSERT_FALSE(longPanel->image().isNull());
    // Without a code there is no image view and the panel is shorter.
    EXPECT_TRUE(hugePanel->image().isNull());
    EXPECT_EQ(hugePanel->imageView(), nullptr);
    EXPECT_EQ(hugePanel->message()->text(), tooLong);
    // The missing image was 220 high, so the gap must exceed 200 even if the two messages wrap to
    // different heights.
    EXPECT_LT(hugePanel->panel()->height(), shortPanel->panel()->height() - 200);
}

TEST(SendToPhone, NoLinkMeansNoPanel)
{
    // The byte 0xFF cannot occur in UTF-8, so no link can be made and `create` returns null
    // instead of a panel without one.
    EXPECT_FALSE(SendToPhoneController::create({std::nullopt, "not \xff UTF-8", std::nullopt}, {}));
}

TEST(SendToPhone, CopyLinkPutsTheLinkOnTheClipboardOnce)
{
    FakeClipboard clipboard;
    const auto panel
        = SendToPhoneController::create({"Budget", "1 + 2", std::nullopt}, clipboard.board);
    panel->present(nullptr);
    panel->copyButton()->click();
    EXPECT_EQ(clipboard.content(), panel->link());
    EXPECT_EQ(panel->copyButton()->text(), QStringLiteral("Link Copied"));
    panel->copyButton()->click();
    EXPECT_EQ(clipboard.content(), panel->link());
    EXPECT_EQ(panel->copyButton()->text(), QStringLiteral("Link Copied"));
    EXPECT_TRUE(panel->panel()->isVisible());
}

TEST(SendToPhone, ReturnClosesThePanelAsDoneDoes)
{
    QWidget window;
    window.resize(600, 500);
    window.show();
    const auto panel = SendToPhoneController::create({"Budget", "1 + 2", std::nullopt}, {});
    panel->present(&window);
    ASSERT_TRUE(panel->panel()->isVisible());
    // Window modality blocks the parent window and leaves other windows usable.
    EXPECT_EQ(panel->panel()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->panel()->parentWidget(), &window);
    // Return goes to the panel itself, not to a button, so it must work wherever the focus is.
    pressKey(panel->panel(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(panel->panel()->isVisible());

    const auto another = SendToPhoneController::create({"Budget", "1 + 2", std::nullopt}, {});
    another->present(nullptr);
    ASSERT_TRUE(another->panel()->isVisible());
    another->doneButton()->click();
    EXPECT_FALSE(another->panel()->isVisible());
}

} // namespace
} // namespace devev::testing
