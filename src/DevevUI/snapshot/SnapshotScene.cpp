#include "app/MainWindow.h"
#include "chrome/TintView.h"
#include "chrome/WordmarkLabel.h"
#include "drawer/PagesController.h"
#include "money/RateHosts.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "platform/QtMainQueue.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesCacheFile.h"
#include "rates/RatesService.h"
#include "snapshot/Snapshot.h"
#include "snapshot/SnapshotDrawer.h"
#include "storage/MemoryIntStore.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"

#include <algorithm>
#include <limits>

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QStringList>

namespace devev::Snapshot {

namespace {

// The preferences take ints; a number beyond them is as far out of range as the int's own limit.
int toInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// A window side in whole points; an absurd one stays absurd but representable.
int toSide(double value)
{
    if (!(value > 0))
        return 0;
    return static_cast<int>(std::min(value, 1.0e9));
}

std::filesystem::path toPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The fake cache, written plainly: the folder is the generator's own.
void writeSampleRates(const QString &path)
{
    ratescache::Contents contents;
    contents.fiat = sampleRates(RatesService::currentTime());
    contents.crypto = sampleCrypto(RatesService::currentTime());
    const auto bytes = ratescache::encode(contents);
    if (!bytes)
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes->data(), static_cast<qint64>(bytes->size()));
}

} // namespace

QString sampleText()
{
    const QStringList lines{
        QStringLiteral("# Weekend in Lisbon"),
        QStringLiteral("Rez: 688+999+1000"),
        QStringLiteral("Zeriz: 24+65+88"),
        QStringLiteral("Total"),
        QStringLiteral("Average"),
        QString(),
        QStringLiteral("300ml to fl oz"),
        QStringLiteral("500 x line2"),
        QStringLiteral("$1,200 to EUR   // indicative"),
        QStringLiteral("0.05 BTC in EUR"),
        QStringLiteral("June 4 + 18 days"),
        QStringLiteral("6pm Lisbon in Tokyo"),
        QStringLiteral("15% off $240"),
        QStringLiteral("loan payment on $25k over 5 years at 6%"),
        QStringLiteral("300ml to oz"),
    };
    return lines.join(QLatin1Char('\n'));
}

RatesTable sampleRates(Instant now)
{
    RatesTable table;
    table.base = "USD";
    table.providerTimestamp = Instant(now.secondsSince1970 - 7500);
    table.fetchedAt = Instant(now.secondsSince1970 - 600);
    table.source = std::string(ratehosts::dailyFiat);
    table.rates = {
        {"USD", 1},      {"EUR", 0.9187}, {"GBP", 0.7712}, {"JPY", 151.2}, {"CHF", 0.8811},
        {"CAD", 1.3702}, {"AUD", 1.5233}, {"INR", 83.4},   {"CNY", 7.21},  {"MXN", 18.1},
        {"BRL", 5.02},   {"SEK", 10.6},   {"NOK", 10.8},   {"DKK", 6.86},  {"PLN", 3.98},
        {"HKD", 7.8},    {"SGD", 1.35},   {"NZD", 1.66},   {"ZAR", 18.4},  {"KRW", 1352},
        {"CUP", 24},
    };
    return table;
}

CryptoTable sampleCrypto(Instant now)
{
    CryptoTable table;
    table.providerTimestamp = Instant(now.secondsSince1970 - 90);
    table.fetchedAt = Instant(now.secondsSince1970 - 60);
    table.source = "CoinGecko";
    table.pricesUSD = {
        {"BTC", 83600}, {"ETH", 2518}, {"SOL", 108}, {"DOGE", 0.085}, {"USDT", 1}, {"XRP", 1.38},
    };
    return table;
}

Scene::Scene() = default;
Scene::Scene(Scene &&) noexcept = default;
Scene &Scene::operator=(Scene &&) noexcept = default;
Scene::~Scene() = default;

Scene makeWindow(const Options &options, const QString &scratchFolder)
{
    const QDir scratch(scratchFolder);
    auto prefs = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    prefs->setFontSize(toInt(options.fontSize));
    prefs->setMaxDecimals(toInt(options.decimals));
    auto notes = std::make_shared<NoteStore>(scratch.filePath(QStringLiteral("note.txt")));

    QDir().mkpath(scratchFolder);
    const QString ratesPath = scratch.filePath(QStringLiteral("rates.json"));
    writeSampleRates(ratesPath);
    // The offline source answers every refresh with a failure at once; nothing here asks anyway.
    auto rates
        = std::make_shared<RatesService>(toPath(ratesPath), std::make_shared<OfflineFetcher>(),
                                         nullptr, std::make_shared<platform::QtMainQueue>());

    Scene scene;
    scene.notebook = std::make_unique<NotebookController>(prefs, notes, rates);
    NotebookController &notebook = *scene.notebook;
    rates->loadCache();

    scene.window = MainWindow::make(notebook, nullptr);
    QWidget &window = *scene.window;
    window.resize(toSide(options.size.width()), toSide(options.size.height()));
    notebook.shell().setReduceTransparency(options.reduceTransparency);

    if (options.pages)
        installSampleDrawer(scene, scratch.filePath(QStringLiteral("lib")));

    if (options.wordmarkColor) {
        QPalette colors = notebook.shell().wordmark()->palette();
        colors.setColor(QPalette::WindowText, *options.wordmarkColor);
        notebook.shell().wordmark()->setPalette(colors);
    }

    // The picture never holds the window's own backdrop: the renderer puts its blurred backdrop
    // behind the translucent areas instead.
    notebook.shell().effectView()->hide();

    notebook.setText(options.text);
    if (options.caretAtEnd)
        notebook.textView()->setSelectedRange({notebook.textView()->text().size(), 0});

    layOutCompletely(window);
    notebook.shell().relayout();
    // The picture starts at the top of the sheet, wherever the caret stands: the editor keeps a
    // caret in view, which would scroll a sheet longer than the window to its end.
    notebook.textView()->verticalScrollBar()->setValue(0);
    notebook.textView()->overlay().setHoveredLine(options.hoverLine);
    return scene;
}

} // namespace devev::Snapshot
