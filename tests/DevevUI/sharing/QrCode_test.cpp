/*
 * Checks the path from a link to a scannable picture: the correction level is chosen by length,
 * the link is encoded into a matrix of modules, and the matrix is drawn with a quiet zone at a
 * whole scale. The early tests take these steps one at a time with made-up links and matrices. The
 * last one saves a panel's image and has an outside reader decode it.
 */
#include "share/ShareLink.h"
#include "sharing/QrCode.h"
#include "sharing/SendToPhoneController.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

QString linkOfLength(qsizetype length)
{
    // The fixed start is 20 characters long, so length must be at least 20.
    return QStringLiteral("https://x.test/#s=1.") + QString(length - 20, QLatin1Char('A'));
}

TEST(QrCode, LongLinksTakeTheLowerCorrectionLevel)
{
    EXPECT_EQ(linkOfLength(600).size(), 600);
    // The limit is inclusive: 600 characters still get the medium level, 601 the low one.
    EXPECT_EQ(qrcode::levelFor(linkOfLength(600)), qrcode::Level::medium);
    EXPECT_EQ(qrcode::levelFor(linkOfLength(601)), qrcode::Level::low);
}

TEST(QrCode, ModulesStandOnAQuietZoneScaledByAWholeFactor)
{
    qrcode::Matrix matrix{33, std::vector<bool>(33 * 33, false)};
    matrix.dark[0] = true;            // the top-left module
    // The modules lie in one flat list of 33 × 33 = 1089, so this is index 1088, the last.
    matrix.dark[32 * 33 + 32] = true; // the bottom-right module
    const QImage image = qrcode::render(matrix, 220);
    // 33 + 8 = 41 modules, scaled by floor(440 / 41) = 10: 410 pixels shown at 220.
    ASSERT_EQ(image.width(), 410);
    ASSERT_EQ(image.height(), 410);
    // The device pixel ratio makes up the difference: 410 pixels at a ratio of about 1.86 measure
    // exactly 220.
    EXPECT_DOUBLE_EQ(image.deviceIndependentSize().width(), 220);
    EXPECT_DOUBLE_EQ(image.deviceIndependentSize().height(), 220);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_EQ(image.pixel(0, 0), white);
    EXPECT_EQ(image.pixel(39, 39), white); // the quiet zone is 4 modules of 10 pixels
    EXPECT_EQ(image.pixel(40, 40), black); // the first module, all of its 10 × 10 pixels
    EXPECT_EQ(image.pixel(49, 49), black);
    EXPECT_EQ(image.pixel(50, 40), white);
    // The last module starts at 40 + 32 × 10 = 360 and ends at 369.
    EXPECT_EQ(image.pixel(369, 369), black); // the last module
    EXPECT_EQ(image.pixel(370, 370), white);

    // A code wider than the side still gets one pixel per module.
    const QImage small = qrcode::render({177, std::vector<bool>(177 * 177, true)}, 50);
    // 177 + 8 = 185 modules do not fit into 2 × 50 = 100 pixels, so the factor would round down to
    // 0 and is held at 1.
    EXPECT_EQ(small.width(), 185);
}

TEST(QrCode, ALinkTooLongForAnyCodeHasNoImage)
{
    EXPECT_FALSE(qrcode::image(linkOfLength(500), 220).isNull());
    // 8000 characters exceed the largest QR code at any level, and the result is a null image.
    EXPECT_TRUE(qrcode::image(linkOfLength(8000), 220).isNull());
    EXPECT_FALSE(qrcode::encode({}, qrcode::Level::low));
}

// zbarimg (Debian's zbar-tools) reads the code the panel shows back to the link.
TEST(QrCode, APhoneReadsThePanelsCodeBackToTheExactLink)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (Debian package zbar-tools)";
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Line " + std::to_string(i) + ": " + std::to_string(i * 37) + " EUR to USD\n";
    const ShareLink::Sheet sheets[] = {
        {"Budget", "Rent $1200\nFood $400\nTotal", "DFFF57"},
        {"Trip", text, std::nullopt},
    };
    for (const ShareLink::Sheet &sheet : sheets) {
        const auto panel = SendToPhoneController::create(sheet, {});
        ASSERT_TRUE(panel);
        ASSERT_FALSE(panel->image().isNull());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("code.png"));
        ASSERT_TRUE(panel->image().save(path));
        QProcess zbar;
        // With --raw the reader prints the data without the code type in front, and -q leaves out
        // its summary.
        zbar.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
        ASSERT_TRUE(zbar.waitForFinished(30000));
        // Trimming removes the line break that zbarimg prints after the data.
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), panel->link());
    }
}

} // namespace
} // namespace devev::testing
