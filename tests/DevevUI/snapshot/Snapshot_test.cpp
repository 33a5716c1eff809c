#include "drawer/PagesController.h"
#include "help/HelpWindowController.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "platform/QtMainQueue.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesCacheFile.h"
#include "rates/RatesService.h"
#include "snapshot/Snapshot.h"
#include "storage/MemoryIntStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"
#include "testsupport/ui/WidgetTesting.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>
#include <map>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

namespace S = Snapshot;

std::filesystem::path toPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

struct SnapshotTest : ::testing::Test
{
    QTemporaryDir folder;
    QString scratch() const { return folder.filePath(QStringLiteral("scratch")); }
    QString output(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
};

TEST_F(SnapshotTest, TheFakeRatesFileIsReadByTheRatesServiceAndAnswersTheSampleSheet)
{
    const S::Scene scene = S::makeWindow(S::Options(), scratch());

    // A fresh service over the scratch file reads both tables, whole and valid.
    RatesService reader(toPath(QDir(scratch()).filePath(QStringLiteral("rates.json"))),
                        std::make_shared<OfflineFetcher>(), nullptr,
                        std::make_shared<platform::QtMainQueue>());
    ASSERT_TRUE(reader.loadCache());
    ASSERT_TRUE(reader.table().has_value());
    ASSERT_TRUE(reader.crypto().has_value());
    EXPECT_TRUE(reader.table()->isValid());
    EXPECT_TRUE(reader.crypto()->isValid());
    EXPECT_EQ(reader.table()->rates.size(), 21u);
    EXPECT_EQ(reader.crypto()->pricesUSD.size(), 6u);
    EXPECT_EQ(reader.table()->rate("EUR"), 0.9187);
    EXPECT_EQ(reader.table()->source, "open.er-api.com");
    EXPECT_EQ(reader.crypto()->source, "CoinGecko");
    EXPECT_EQ(reader.crypto()->price("BTC"), 83600);

    // The notebook answered from those tables: line 9 is "$1,200 to EUR   // indicative".
    const auto &displayed = scene.notebook->results().displayed();
    ASSERT_TRUE(displayed.count(8));
    EXPECT_EQ(displayed.at(8), QStringLiteral("1,102.44 EUR"));
    EXPECT_TRUE(displayed.count(9)) << "0.05 BTC in EUR needs the crypto table";
}

TEST_F(SnapshotTest, ThePicturesStartAtTheTopOfTheSheetWithTheCaretAtItsEnd)
{
    // The sizes of the pictures whose sheet is longer than their window.
    struct Row
    {
        std::int64_t fontSize;
        QSizeF size;
    };
    for (const Row &row : {Row{30, {900, 640}}, Row{18, {520, 360}}, Row{18, {600, 400}}}) {
        SCOPED_TRACE(row.fontSize);
        S::Options options;
        options.fontSize = row.fontSize;
        options.size = row.size;
        const S::Scene scene = S::makeWindow(options, scratch());
        const NotebookTextView *editor = scene.notebook->textView();
        ASSERT_GT(editor->verticalScrollBar()->maximum(), 0) << "the sheet fits the window";
        EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
        EXPECT_EQ(editor->selectedRange().location, S::sampleText().size());
    }
}

TEST_F(SnapshotTest, TheSampleTablesAreDatedBeforeNow)
{
    const Instant now(1'800'000'000);
    const RatesTable fiat = S::sampleRates(now);
    EXPECT_EQ(fiat.base, "USD");
    EXPECT_EQ(fiat.providerTimestamp.secondsSince1970, now.secondsSince1970 - 7500);
    EXPECT_EQ(fiat.fetchedAt.secondsSince1970, now.secondsSince1970 - 600);
    const CryptoTable crypto = S::sampleCrypto(now);
    EXPECT_EQ(crypto.providerTimestamp.secondsSince1970, now.secondsSince1970 - 90);
    EXPECT_EQ(crypto.fetchedAt.secondsSince1970, now.secondsSince1970 - 60);
}

TEST_F(SnapshotTest, TheWindowTakesTheOptions)
{
    struct Row
    {
        std::int64_t fontSize;
        std::int64_t decimals;
        int shownFont;
        int shownDecimals;
    };
    for (const Row &row : {Row{18, 8, 18, 8}, Row{40, 20, 30, 12}, Row{5, -3, 11, 0}}) {
        S::Options options;
        options.fontSize = row.fontSize;
        options.decimals = row.decimals;
        options.hoverLine.reset();
        options.wordmarkColor = QColor(255, 136, 0);
        const S::Scene scene = S::makeWindow(options, scratch());
        EXPECT_EQ(scene.notebook->prefs().fontSize(), row.shownFont) << row.fontSize;
        EXPECT_EQ(scene.notebook->prefs().maxDecimals(), row.shownDecimals) << row.decimals;
        EXPECT_FALSE(scene.notebook->textView()->overlay().hoveredLine().has_value());
        EXPECT_EQ(scene.window->size(), QSize(900, 640));
        EXPECT_EQ(scene.notebook->textView()->text(), S::sampleText());
        EXPECT_EQ(scene.notebook->textView()->selectedRange().location, S::sampleText().size());
    }
    const S::Scene defaults = S::makeWindow(S::Options(), scratch());
    EXPECT_EQ(defaults.notebook->textView()->overlay().hoveredLine(), 7);
    EXPECT_FALSE(defaults.notebook->shell().reduceTransparency());
}

TEST_F(SnapshotTest, ThePicturesAreSetInTheApplicationsOwnFamilies)
{
    const QString pinned = S::pinFonts();
    if (pinned.isEmpty())
        GTEST_SKIP() << "the interface family is not installed here";
    // The desktop's alias is set in the pinned family whatever the font configuration prefers.
    const QString alias = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (alias != pinned) {
        EXPECT_EQ(QFont::substitute(alias).compare(pinned, Qt::CaseInsensitive), 0)
            << QFont::substitute(alias).toStdString();
    }
    EXPECT_EQ(QFontInfo(Theme::systemFont(13)).family(), pinned);
    EXPECT_EQ(QFontInfo(Theme::systemFont(11, QFont::Light)).family(), pinned);
    if (QFontDatabase::hasFamily(QStringLiteral("JetBrains Mono"))) {
        EXPECT_EQ(QFontInfo(Theme::editorFont(18)).family(), QStringLiteral("JetBrains Mono"));
    }
}

TEST_F(SnapshotTest, WithPagesTheDrawerListsTheFourSampleSheetsWithTheLastOneOpen)
{
    S::Options options;
    options.pages = true;
    const S::Scene scene = S::makeWindow(options, scratch());
    ASSERT_TRUE(scene.drawer);
    ASSERT_TRUE(scene.library);

    std::map<QString, QString> colors;
    for (const PageLibrary::Page &page : scene.library->pages())
        colors[page.name] = page.color.value_or(QString());
    const std::map<QString, QString> expected{
        {QStringLiteral("Groceries"), QStringLiteral("69DB7C")},
        {QStringLiteral("Japan trip"), QStringLiteral("4DABF7")},
        {QStringLiteral("Freelance hours"), QStringLiteral("FFA94D")},
        {QStringLiteral("Weekend in Lisbon"), QStringLiteral("DFFF57")},
    };
    EXPECT_EQ(colors, expected);
    ASSERT_TRUE(scene.library->selected().has_value());
    EXPECT_EQ(scene.library->selected()->name, QStringLiteral("Weekend in Lisbon"));
    EXPECT_EQ(scene.library->pages().back().id, scene.library->selected()->id);

    QStringList listed;
    for (const DrawerRow &row : scene.drawer->rows()) {
        if (const PageLibrary::Page *page = row.asPage())
            listed.append(page->name);
    }
    EXPECT_EQ(listed.size(), 4);
    for (const auto &[name, color] : expected)
        EXPECT_TRUE(listed.contains(name)) << name.toStdString();
    EXPECT_TRUE(scene.notebook->shell().hasDrawer());
    EXPECT_TRUE(scene.notebook->shell().isDrawerOpen());
    EXPECT_TRUE(QDir(QDir(scratch()).filePath(QStringLiteral("lib"))).exists());
    // The editor still shows the sample sheet, not the drawer's empty open sheet.
    EXPECT_EQ(scene.notebook->textView()->text(), S::sampleText());
}

TEST_F(SnapshotTest, TheSampleSheetHasFifteenLinesWithoutALastLineFeed)
{
    const QStringList lines = S::sampleText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 15);
    EXPECT_TRUE(lines[5].isEmpty());
    EXPECT_EQ(lines[8], QStringLiteral("$1,200 to EUR   // indicative"));
    EXPECT_EQ(lines[14], QStringLiteral("300ml to oz"));
}

TEST_F(SnapshotTest, TheScreenshotIsTheWindowWithAMarginOf48)
{
    struct Row
    {
        QSizeF size;
        QSize picture;
    };
    for (const Row &row :
         {Row{{900, 640}, {996, 736}}, Row{{520, 360}, {616, 456}}, Row{{300, 200}, {616, 456}}}) {
        S::Options options;
        options.size = row.size;
        const QString file = output("shot.png");
        ASSERT_TRUE(S::render(options, file, scratch()));
        const QImage picture(file);
        EXPECT_EQ(picture.size(), row.picture) << row.size.width();
        // The margin shows the painted backdrop, opaque to the very corner.
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 255);
        EXPECT_EQ(picture.pixelColor(picture.width() - 1, picture.height() - 1).alpha(), 255);
    }
}

TEST_F(SnapshotTest, TheShadowFallsBelowTheWindowAndLeavesTheMarginsElsewhereClear)
{
    ASSERT_TRUE(S::render(S::Options(), output("shot.png"), scratch()));
    const QImage picture(output("shot.png"));
    QImage backdrop(picture.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&backdrop);
        S::drawBackdrop(painter, QRectF(QPointF(0, 0), QSizeF(picture.size())));
    }
    const auto brightness = [](const QColor &c) { return c.red() + c.green() + c.blue(); };
    // Far from the window's edges the margin is the backdrop itself.
    for (const QPoint point : {QPoint(8, 200), QPoint(300, 6), QPoint(990, 400)}) {
        EXPECT_NEAR(brightness(picture.pixelColor(point)), brightness(backdrop.pixelColor(point)),
                    6)
            << point.x() << "," << point.y();
    }
    // Just below the window the shadow darkens it.
    const QPoint below(498, 736 - 48 + 12);
    EXPECT_LT(brightness(picture.pixelColor(below)), brightness(backdrop.pixelColor(below)) - 30);
}

TEST_F(SnapshotTest, ReducedTransparencyShowsTheSolidTintInsteadOfTheBackdrop)
{
    // A point in the editor's empty area, below the sheet's last line.
    const QPoint empty(48 + 300, 48 + 600);
    S::Options options;
    options.reduceTransparency = true;
    ASSERT_TRUE(S::render(options, output("solid.png"), scratch()));
    EXPECT_EQ(QImage(output("solid.png")).pixelColor(empty).rgb(), Theme::tintBase().rgb());

    ASSERT_TRUE(S::render(S::Options(), output("clear.png"), scratch()));
    EXPECT_NE(QImage(output("clear.png")).pixelColor(empty).rgb(), Theme::tintBase().rgb());
}

TEST_F(SnapshotTest, TheHoveredAnswerIsDrawnOnlyWhenALineIsGiven)
{
    const auto limePixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == Theme::lime().rgb();
        return count;
    };
    ASSERT_TRUE(S::render(S::Options(), output("hover.png"), scratch()));
    EXPECT_GT(limePixels(QImage(output("hover.png"))), 500);

    S::Options options;
    options.hoverLine.reset();
    ASSERT_TRUE(S::render(options, output("plain.png"), scratch()));
    EXPECT_EQ(limePixels(QImage(output("plain.png"))), 0);
}

TEST_F(SnapshotTest, AnUnwritableFileFailsWithTheWriteError)
{
    const QString file = output("missing/shot.png");
    const auto outcome = S::render(S::Options(), file, scratch());
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().contains(file)) << outcome.error().toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SnapshotTest, AViewIsDrawnAloneOverItsBackgroundOrFailsWithoutAnArea)
{
    QWidget view;
    view.resize(40, 30);
    ASSERT_TRUE(S::renderView(view, QColor(42, 43, 47), output("view.png")));
    const QImage picture(output("view.png"));
    EXPECT_EQ(picture.size(), QSize(40, 30));
    EXPECT_EQ(picture.pixelColor(20, 15).rgb(), QColor(42, 43, 47).rgb());

    view.resize(0, 0);
    const auto outcome = S::renderView(view, std::nullopt, output("empty.png"));
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().contains(QStringLiteral("Snapshot error 3")))
        << outcome.error().toStdString();
    EXPECT_FALSE(QFile::exists(output("empty.png")));
}

TEST_F(SnapshotTest, AWindowTooLargeToDrawFailsInsteadOfStoppingTheProcess)
{
    S::Options options;
    options.size = QSizeF(200000, 200000);
    const auto outcome = S::render(options, output("huge.png"), scratch());
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().contains(QStringLiteral("Snapshot error")))
        << outcome.error().toStdString();
    EXPECT_FALSE(QFile::exists(output("huge.png")));
}

TEST_F(SnapshotTest, TheHelpWindowIsDrawnWithAScrollBarOnlyWhereTheLivePanelShowsOne)
{
    const auto freshPrefs
        = [] { return std::make_shared<Preferences>(std::make_shared<MemoryIntStore>()); };
    HelpWindowController drawn(freshPrefs());
    HelpWindowController live(freshPrefs());
    live.show(nullptr);

    // Draws the panel with the section's pane; whether its scroll bar shows, as the widgets say
    // and as the picture shows it at the pane's right edge, where the text keeps clear.
    const auto drawnScrollBar = [this](const HelpWindowController &help,
                                       HelpContent::Section section, const std::string &title) {
        const QScrollArea *pane = help.panes()[std::size_t(section)];
        EXPECT_TRUE(S::renderWindow(*help.window(), output("help.png"))) << title;
        const bool shown = pane->verticalScrollBar()->isVisibleTo(help.window());
        const QImage picture(output("help.png"));
        EXPECT_EQ(picture.width(), HelpWindowController::width) << title;
        int marked = 0;
        for (int y = pane->y(); y < pane->y() + pane->height(); ++y)
            for (int x = picture.width() - 16; x < picture.width(); ++x)
                marked += picture.pixelColor(x, y).rgb() != Theme::rgb(0x2A2B2F, 1).rgb();
        EXPECT_EQ(marked > 0, shown) << title << ": " << marked << " pixels at the right edge";
        return shown;
    };

    for (const HelpContent::Section section : HelpContent::allSections) {
        const std::string title = HelpContent::title(section).toStdString();
        live.select(section);
        spinEventLoop(20); // the panel on screen settles at its size before it is painted
        drawn.select(section);
        const QScrollArea *pane = drawn.panes()[std::size_t(section)];
        const bool fits = pane->widget()->height() <= pane->height();
        const bool shown = drawnScrollBar(drawn, section, title);
        EXPECT_EQ(shown, !fits) << title;
        EXPECT_EQ(shown, live.panes()[std::size_t(section)]->verticalScrollBar()->isVisibleTo(
                             live.window()))
            << title;
    }
    // Whatever the screen's height, the shortest section fits.
    const QScrollArea *notes = drawn.panes()[std::size_t(HelpContent::Section::notes)];
    EXPECT_LT(notes->widget()->height(), notes->height());

    // A pane too short for its text keeps its scroll bar in the picture.
    HelpWindowController cut(freshPrefs());
    QScrollArea *shortPane = cut.panes()[std::size_t(HelpContent::Section::notes)];
    cut.select(HelpContent::Section::notes);
    shortPane->resize(shortPane->width(), shortPane->widget()->height() / 2);
    EXPECT_TRUE(drawnScrollBar(cut, HelpContent::Section::notes, "Good to Know, cut short"));
}

TEST_F(SnapshotTest, TheBlurredBackdropKeepsItsColourUpToItsEdges)
{
    const QImage blurred = S::blurredBackdrop(QSizeF(400, 300), 2);
    ASSERT_EQ(blurred.size(), QSize(400, 300));
    for (const QPoint corner : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299)})
        EXPECT_EQ(blurred.pixelColor(corner).alpha(), 255) << corner.x() << "," << corner.y();

    // Blurring evens the backdrop out: neighbouring pixels differ less than in the sharp one.
    QImage sharp(400, 300, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&sharp);
        S::drawBackdrop(painter, QRectF(0, 0, 400, 300));
    }
    const auto roughness = [](const QImage &image) {
        long sum = 0;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 1; x < image.width(); ++x)
                sum += std::abs(qRed(image.pixel(x, y)) - qRed(image.pixel(x - 1, y)));
        return sum;
    };
    EXPECT_LT(roughness(blurred), roughness(sharp));
    EXPECT_TRUE(S::blurredBackdrop(QSizeF(0, 0), 1).isNull());
}

TEST_F(SnapshotTest, TheBackdropRunsFromBlueAtTheTopLeftToOrangeAtTheBottomRight)
{
    // The glows over those corners (teal at the top left, yellow at the bottom right) keep the
    // gradient's tints.
    QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        S::drawBackdrop(painter, QRectF(0, 0, 600, 200));
    }
    const QColor bottomRight = image.pixelColor(599, 199);
    EXPECT_GT(bottomRight.red(), bottomRight.blue()) << "the last colour, C0703A, is orange";
    const QColor topLeft = image.pixelColor(0, 0);
    EXPECT_GT(topLeft.blue(), topLeft.red()) << "the first colour, 1E3A5F, is blue";
}

} // namespace
} // namespace devev::testing
