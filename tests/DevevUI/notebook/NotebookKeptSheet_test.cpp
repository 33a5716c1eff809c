// The notebook keeps its sheet between keystrokes and redoes only what an edit reaches. After every
// step of random editing sessions (keys typed, deletions, pastes, lines moved, the clock moving,
// rates arriving, settings changed), what the window shows is what a fresh notebook shows for the
// same text: the answers, the totals in the status line and the colours applied to the text.

#include "chrome/StatusButton.h"
#include "chrome/TruncatingLabel.h"
#include "notebook/NotebookController.h"
#include "notebook/SheetLayout.h"
#include "notebook/SheetText.h"
#include "notebook/StatusLine.h"
#include "platform/QtMainQueue.h"
#include "platform/Scheduler.h"
#include "rates/RatesCacheFile.h"
#include "rates/RatesService.h"
#include "storage/MemoryIntStore.h"
#include "storage/NoteStore.h"
#include "storage/Preferences.h"
#include "testsupport/SheetEdits.h"
#include "testsupport/ui/SilentFetcher.h"
#include "testsupport/ui/WidgetTesting.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

namespace devev::testing {
namespace {

// A notebook in a window over its own sheet file and rates cache, on the shared settings and the
// test's clock.
class Window
{
public:
    Window(const QString &folder, std::shared_ptr<Preferences> prefs, const double &clock,
           NotebookController::FirstEvaluation first = NotebookController::FirstEvaluation::atLoad)
        : rates(std::make_shared<RatesService>(
            std::filesystem::path(QDir(folder).filePath("rates.json").toStdString()),
            std::make_shared<SilentFetcher>(), nullptr, std::make_shared<platform::QtMainQueue>()))
        , cacheFile(QDir(folder).filePath("rates.json"))
    {
        notebook = std::make_unique<NotebookController>(
            std::move(prefs),
            std::make_shared<NoteStore>(QDir(folder).filePath(QStringLiteral("sheet.txt"))), rates,
            first, [this, &clock] {
                ++clockReads;
                return Instant(clock);
            });
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(notebook->rootView());
        window.resize(749, 516);
        window.show();
    }
    ~Window() { notebook->notes().disconnect(notebook.get()); }

    // Rates as if fetched: written to the cache and read from it, which tells the notebook.
    void setRates(const RatesTable &table, const CryptoTable &crypto)
    {
        writeCache(table, crypto);
        rates->loadCache();
    }
    // The cache as another launch left it, which the notebook reads when it loads the sheet.
    void writeCache(const RatesTable &table, const CryptoTable &crypto)
    {
        const auto bytes = ratescache::encode({table, crypto});
        ASSERT_TRUE(bytes);
        std::ofstream(cacheFile.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
    }

    NotebookTextView &editor() { return *notebook->textView(); }

    std::shared_ptr<RatesService> rates;
    QString cacheFile;
    // How often the notebook read the clock: once for each evaluation it starts or compares.
    int clockReads = 0;
    std::unique_ptr<NotebookController> notebook;
    QWidget window;
};

RatesTable ratesWithEuroAt(double euro)
{
    RatesTable table{"USD", {}, Instant(1717500000), Instant(1717580000), "Coinbase"};
    const std::pair<const char *, double> codes[]
        = {{"USD", 1},    {"EUR", euro}, {"GBP", 0.8}, {"JPY", 150},  {"CHF", 0.88},
           {"CAD", 1.36}, {"AUD", 1.5},  {"NZD", 1.6}, {"SEK", 10.5}, {"NOK", 10.6},
           {"DKK", 6.9},  {"PLN", 4.0},  {"CZK", 23},  {"HUF", 360},  {"INR", 83},
           {"CNY", 7.2},  {"MXN", 17},   {"BRL", 5},   {"ZAR", 18.5}, {"SGD", 1.35}};
    for (const auto &[code, rate] : codes)
        table.rates[code] = rate;
    return table;
}

const CryptoTable crypto{
    {{"BTC", 50000}, {"ETH", 2500}}, Instant(1717500000), Instant(1717580000), "CoinGecko"};

// What the window shows, to compare: the answers, the totals and the colours of every line.
struct Shown
{
    std::map<std::int64_t, QString> displayed;
    ShownAnswerMap items;
    QString total;
    QStringList totalByUnit;
    QString totalTip;
    bool totalShown = false;
    std::vector<QList<QTextLayout::FormatRange>> colours;
};

Shown shownBy(Window &window)
{
    Shown shown;
    const NotebookController &notebook = *window.notebook;
    shown.displayed = notebook.results().displayed();
    shown.items = window.editor().overlay().items();
    shown.total = notebook.results().totalText();
    shown.totalByUnit = notebook.results().totalByUnit();
    const StatusButton *total = notebook.statusLine().totalButton();
    shown.totalTip = total->toolTip();
    shown.totalShown = total->isVisibleTo(&window.window);
    // Every line's colours as drawn, whether or not it was laid out yet.
    const SheetLayout &layout = window.editor().sheetLayout();
    for (int line = 0; line < layout.lineCount(); ++line)
        shown.colours.push_back(layout.laidOutLine(line)->formats());
    return shown;
}

// The first difference between what the two windows show, or nothing.
std::optional<std::string> difference(const Shown &kept, const Shown &fresh)
{
    for (const auto &[line, text] : fresh.displayed) {
        const auto found = kept.displayed.find(line);
        if (found == kept.displayed.end() || found->second != text)
            return "line " + std::to_string(line + 1) + " shows \""
                   + (found == kept.displayed.end() ? std::string("nothing")
                                                    : found->second.toStdString())
                   + "\", a fresh notebook \"" + text.toStdString() + "\"";
    }
    if (kept.displayed != fresh.displayed)
        return "a line shows an answer a fresh notebook does not";
    if (kept.items != fresh.items)
        return "the answers column differs";
    if (kept.total != fresh.total || kept.totalByUnit != fresh.totalByUnit
        || kept.totalTip != fresh.totalTip || kept.totalShown != fresh.totalShown)
        return "the total shows \"" + kept.total.toStdString() + "\", a fresh notebook \""
               + fresh.total.toStdString() + "\"";
    if (kept.colours.size() != fresh.colours.size())
        return "the editor has another number of lines";
    for (std::size_t line = 0; line < kept.colours.size(); ++line) {
        if (kept.colours[line] != fresh.colours[line])
            return "line " + std::to_string(line + 1) + " is coloured differently";
    }
    return std::nullopt;
}

// The first difference between what the window shows and what a fresh notebook shows for its text
// and caret, with these settings, on this clock and with the euro at this rate (0: no rates yet);
// or nothing.
std::optional<std::string> differenceFromFresh(Window &window, std::shared_ptr<Preferences> prefs,
                                               const double &clock, double euro)
{
    QTemporaryDir folder;
    Window fresh(folder.path(), std::move(prefs), clock);
    if (euro != 0)
        fresh.setRates(ratesWithEuroAt(euro), crypto);
    fresh.notebook->setText(window.editor().text());
    // A long sheet shows its answers once it is read.
    fresh.notebook->finishEvaluation();
    fresh.editor().setSelectedRange(window.editor().selectedRange());
    return difference(shownBy(window), shownBy(fresh));
}

class NotebookKeptSheet : public ::testing::Test
{
protected:
    NotebookKeptSheet()
    {
        prefs->setMaxDecimals(8);
        prefs->setEmBasePixels(16);
    }

    // Compares the window with a fresh notebook over its text, its caret and its settings, at
    // the instant and with the rates of its last evaluation (the clock may have moved on within
    // that instant's second, which the sheet keeps).
    void expectSameAsFresh(const std::string &after)
    {
        const double instant = kept.notebook->results().instant()->secondsSince1970;
        const auto found = differenceFromFresh(kept, prefs, instant, euro);
        ASSERT_FALSE(found) << "after " << after << ": " << *found;
    }

    void runSession(const std::u16string &start, std::uint32_t seed, int steps,
                    SheetSteps::Sizes sizes = SheetSteps::Sizes::small)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        kept.notebook->setText(QString::fromStdU16String(start));
        expectSameAsFresh("the text was set");
        std::mt19937 generator(seed);
        std::vector<std::u16string> pasted;
        for (const std::u16string_view line : splitLines(start))
            pasted.emplace_back(line);
        SheetSteps draw([&] { return static_cast<std::uint32_t>(generator()); }, pasted, sizes);
        for (int n = 0; n < steps && !HasFatalFailure(); ++n) {
            const SheetStep step = draw.next(kept.editor().text().toStdU16String());
            apply(step);
            expectSameAsFresh("step " + std::to_string(n + 1));
        }
    }

    // The step as a person makes it: keys for typing and deleting, a replacement for a paste,
    // the Move Line Down command, a click that moves the caret, and the clock, the rates and the
    // settings changing.
    void apply(const SheetStep &step)
    {
        NotebookTextView &editor = kept.editor();
        switch (step.kind) {
        case SheetStep::Kind::replace:
            if (step.length == 0 && step.text.size() <= 6) {
                editor.setSelectedRange({static_cast<qsizetype>(step.position), 0});
                type(&editor, QString::fromStdU16String(step.text));
            } else if (step.text.empty()) {
                editor.setSelectedRange(
                    {static_cast<qsizetype>(step.position), static_cast<qsizetype>(step.length)});
                pressKey(&editor, Qt::Key_Backspace);
            } else {
                const QString text = QString::fromStdU16String(step.text);
                editor.replaceCharacters(
                    {static_cast<qsizetype>(step.position), static_cast<qsizetype>(step.length)},
                    text, {static_cast<qsizetype>(step.position) + text.size(), 0},
                    QStringLiteral("Paste"));
            }
            break;
        case SheetStep::Kind::moveLineDown: {
            const std::u16string text = editor.text().toStdU16String();
            const std::size_t start = lineBounds(text, step.line).first;
            const std::size_t end = lineBounds(text, step.line + step.lines - 1).second;
            editor.setSelectedRange({static_cast<qsizetype>(start),
                                     static_cast<qsizetype>(step.lines > 1 ? end - start : 0)});
            kept.notebook->answers().moveLines(false);
            break;
        }
        case SheetStep::Kind::undo:
            pressKey(&editor, Qt::Key_Z, Qt::ControlModifier);
            break;
        case SheetStep::Kind::redo:
            pressKey(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case SheetStep::Kind::caret:
            editor.setSelectedRange({static_cast<qsizetype>(step.position), 0});
            return;
        case SheetStep::Kind::clock:
            // Seen at the next evaluation.
            clock += step.seconds;
            return;
        case SheetStep::Kind::rates:
            euro = euro == 0.92 ? 0.95 : 0.92;
            kept.setRates(ratesWithEuroAt(euro), crypto);
            break;
        case SheetStep::Kind::emBase:
            prefs->setEmBasePixels(prefs->emBasePixels() == 16 ? 20 : 16);
            break;
        case SheetStep::Kind::dateOrder:
            // The date order follows the locale in the window; a setting that changes how every
            // answer is written instead.
            prefs->setMaxDecimals(prefs->maxDecimals() == 8 ? 3 : 8);
            break;
        }
    }

    std::shared_ptr<Preferences> prefs
        = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    double clock = 1717581600;
    double euro = 0.92;
    QTemporaryDir folder;
    Window kept{folder.path(), prefs, clock};
};

std::u16string benchmarkSheet()
{
    std::ifstream file(DEVEV_BENCH_FIXTURES "/mixed-1000.txt", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return text::toUtf16(content.str());
}

} // namespace

TEST_F(NotebookKeptSheet, ShowsWhatAFreshNotebookShowsAfterEveryStep)
{
    kept.setRates(ratesWithEuroAt(euro), crypto);
    runSession(dependentSheet(), 11, 60);
}

// Large edits over many amounts of a few kinds: selections of many lines deleted or pasted over,
// everything replaced, lines joined, blocks moved, undone and redone.
TEST_F(NotebookKeptSheet, ShowsWhatAFreshNotebookShowsAfterLargeEditsOfManyAmounts)
{
    // Until rates come, dollars and euros cannot be added: each amount is a total of its own.
    euro = 0;
    runSession(amountsSheet(300), 13, 24, SheetSteps::Sizes::large);
}

// An unfinished line's error waits while the caret is on it, however the caret leaves: by a click,
// by a paste on a line below that takes the caret along, by a new line typed after it.
TEST_F(NotebookKeptSheet, AnUnfinishedLineShowsItsErrorOnceTheCaretLeavesIt)
{
    NotebookTextView &editor = kept.editor();
    const std::vector<std::function<void()>> leaving = {
        [&] {
            editor.setSelectedRange({0, 0});
        },
        [&] {
            editor.replaceCharacters({6, 0}, QStringLiteral("7\n"), {8, 0},
                                     QStringLiteral("Paste"));
        },
        [&] { type(&editor, QStringLiteral("\n")); },
    };
    for (std::size_t way = 0; way < leaving.size(); ++way) {
        SCOPED_TRACE("way " + std::to_string(way));
        kept.notebook->setText(QStringLiteral("5\nx =\n8"));
        editor.setSelectedRange({5, 0});
        ASSERT_FALSE(editor.overlay().items().count(1));
        leaving[way]();
        ASSERT_TRUE(editor.overlay().items().count(1));
        EXPECT_TRUE(editor.overlay().items().at(1).isError);
        expectSameAsFresh("leaving the line");
    }
}

TEST_F(NotebookKeptSheet, ShowsWhatAFreshNotebookShowsOnTheBenchmarkSheet)
{
    kept.setRates(ratesWithEuroAt(euro), crypto);
    const std::u16string sheet = benchmarkSheet();
    ASSERT_FALSE(sheet.empty());
    runSession(sheet, 12, 8);
}

// A sheet too long to read again, at a keystroke, every line that shows the time keeps its
// instant while typing goes on, and catches up with the clock once typing pauses: every answer
// is always that of one instant, which a fresh notebook shows too.
TEST_F(NotebookKeptSheet, ALongSheetsClockCatchesUpWhenTypingPauses)
{
    auto timers = std::make_shared<platform::ManualScheduler>();
    kept.notebook->setScheduler(timers);
    QStringList lines = {QStringLiteral("now to unix")};
    for (std::size_t n = 1; n + 1 < SheetResults::clockLagsFromLines; ++n)
        lines.append(QString::number(n % 97));
    lines.append(QStringLiteral("current timestamp to unix"));
    kept.notebook->setText(lines.join(QLatin1Char('\n')));
    const double start = clock;
    NotebookTextView &editor = kept.editor();
    const auto instant = [&] { return kept.notebook->results().instant()->secondsSince1970; };

    editor.setSelectedRange({editor.text().indexOf(QLatin1String("\n50\n")) + 3, 0});
    for (int key = 0; key < 3; ++key) {
        clock += 1.5;
        type(&editor, QStringLiteral("7"));
        EXPECT_EQ(instant(), start);
        EXPECT_TRUE(kept.notebook->results().clockBehind());
        timers->advance(std::chrono::milliseconds(300));
    }
    expectSameAsFresh("typing on");
    timers->advance(std::chrono::milliseconds(200));
    EXPECT_EQ(instant(), clock);
    EXPECT_FALSE(kept.notebook->results().clockBehind());
    expectSameAsFresh("the pause");

    // One line shorter, the sheet reads the clock anew at the key.
    kept.notebook->setText(lines.mid(1).join(QLatin1Char('\n')));
    clock += 1.5;
    type(&editor, QStringLiteral("7"));
    EXPECT_EQ(instant(), clock);
    EXPECT_FALSE(kept.notebook->results().clockBehind());
}

// A long sheet with many lines that show the time catches up a share of them at each turn of the
// event loop: meanwhile the lines not read yet keep their answers and the total stays shown, a key
// typed between two shares is evaluated (and reads a share too), and once the last share is read
// the window shows what a fresh notebook shows at the catch-up's instant.
TEST_F(NotebookKeptSheet, ALongSheetsClockCatchesUpAShareAtEachTurn)
{
    auto timers = std::make_shared<platform::ManualScheduler>();
    kept.notebook->setScheduler(timers);
    QStringList lines;
    std::size_t clockLines = 0;
    for (std::size_t n = 0; n < SheetResults::clockLagsFromLines; ++n) {
        const bool showsTime = n % 10 == 9;
        clockLines += showsTime ? 1 : 0;
        lines.append(showsTime ? QStringLiteral("current timestamp") : QString::number(n % 97));
    }
    ASSERT_GT(clockLines, 3 * SheetResults::clockReadsPerEvaluation);
    const std::size_t shares = (clockLines + SheetResults::clockReadsPerEvaluation - 1)
                               / SheetResults::clockReadsPerEvaluation;
    kept.notebook->setText(lines.join(QLatin1Char('\n')));
    // A sheet this long is read on a thread of its own; its answers come when the reading ends.
    ASSERT_TRUE(kept.notebook->finishEvaluation());
    const NotebookController &notebook = *kept.notebook;
    const SheetResults &results = notebook.results();
    NotebookTextView &editor = kept.editor();
    const auto shown = [&](std::int64_t line) { return results.displayed().at(line); };
    const std::int64_t firstClockLine = 9;
    const auto lastClockLine = static_cast<std::int64_t>(SheetResults::clockLagsFromLines) - 1;
    const QString before = shown(lastClockLine);
    ASSERT_EQ(shown(firstClockLine), before);

    // A key a second and a half on keeps the sheet's instant; the pause reads the first share.
    editor.setSelectedRange({editor.text().indexOf(QLatin1String("\n50\n")) + 3, 0});
    clock += 1.5;
    type(&editor, QStringLiteral("7"));
    EXPECT_TRUE(results.clockBehind());
    timers->advance(std::chrono::milliseconds(500));
    EXPECT_EQ(results.instant()->secondsSince1970, clock);
    EXPECT_TRUE(results.clockCatchingUp());
    EXPECT_NE(shown(firstClockLine), before);
    EXPECT_EQ(shown(lastClockLine), before);
    EXPECT_FALSE(results.totalText().isEmpty());
    EXPECT_EQ(editor.overlay().items().size(), SheetResults::clockLagsFromLines);

    // A key between two shares, later in the same second.
    clock += 0.2;
    type(&editor, QStringLiteral("1"));
    EXPECT_EQ(shown(50), QStringLiteral("5,071"));
    EXPECT_TRUE(results.clockCatchingUp());
    EXPECT_EQ(shown(lastClockLine), before);

    // The shares go on at the catch-up's instant, however far the clock moves meanwhile.
    const double instant = results.instant()->secondsSince1970;
    int turns = 0;
    while (results.clockCatchingUp() && turns < 100) {
        clock += 1;
        timers->advance(std::chrono::milliseconds(1));
        ++turns;
    }
    EXPECT_EQ(static_cast<std::size_t>(turns) + 2, shares);
    EXPECT_EQ(results.instant()->secondsSince1970, instant);
    EXPECT_FALSE(results.clockCatchingUp());
    EXPECT_FALSE(results.clockBehind());
    EXPECT_NE(shown(lastClockLine), before);
    expectSameAsFresh("the catch-up");
}

// A sheet set whole is read on a thread of its own while the editor takes its text: the window
// then shows what it shows for the same text pasted in, after another sheet, longer or shorter,
// too, and for a text whose line breaks the editor makes of other characters.
TEST_F(NotebookKeptSheet, ASheetSetWholeShowsWhatTheSameTextPastedShows)
{
    kept.setRates(ratesWithEuroAt(euro), crypto);
    const QString bench = QString::fromStdU16String(benchmarkSheet());
    const QString dependent = QString::fromStdU16String(dependentSheet());
    QString separated = dependent;
    separated.replace(separated.indexOf(QLatin1Char('\n')), 1, QChar::ParagraphSeparator);
    for (const QString &text : {bench, dependent, bench, separated, QString()}) {
        SCOPED_TRACE(text.left(40).toStdString());
        kept.notebook->setText(text);
        kept.editor().setSelectedRange({0, 0});
        QTemporaryDir otherFolder;
        Window pasted(otherFolder.path(), prefs, clock);
        pasted.setRates(ratesWithEuroAt(euro), crypto);
        pasted.editor().replaceCharacters({0, 0}, text, {0, 0}, QStringLiteral("Paste"));
        ASSERT_EQ(kept.editor().text(), pasted.editor().text());
        const auto found = difference(shownBy(kept), shownBy(pasted));
        ASSERT_FALSE(found) << *found;
    }
}

// A sheet long enough shows its text while it is read on a thread of its own, without answers,
// colours or totals; they come when the reading ends (told through the event loop), before an
// edit made meanwhile is evaluated, before rates that teach the units a new currency are taken,
// and not at all when another text is set first. Each time, the window then shows what a fresh
// notebook shows.
TEST_F(NotebookKeptSheet, ALongSheetShowsItsTextFirstAndThenWhatAFreshNotebookShows)
{
    kept.setRates(ratesWithEuroAt(euro), crypto);
    const QString bench = QString::fromStdU16String(benchmarkSheet());
    QString longSheet = bench;
    while (static_cast<std::size_t>(longSheet.count(QLatin1Char('\n'))) + 1
           < SheetResults::clockLagsFromLines)
        longSheet += QLatin1Char('\n') + bench;
    NotebookController &notebook = *kept.notebook;
    NotebookTextView &editor = kept.editor();
    const auto setLongSheet = [&] {
        notebook.setText(longSheet);
        EXPECT_EQ(editor.text(), longSheet);
        EXPECT_TRUE(notebook.results().isEvaluating());
        EXPECT_TRUE(editor.overlay().items().empty());
        EXPECT_TRUE(notebook.results().totalText().isEmpty());
    };

    setLongSheet();
    const auto waited = std::chrono::steady_clock::now();
    while (notebook.results().isEvaluating()
           && std::chrono::steady_clock::now() - waited < std::chrono::minutes(2))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(notebook.results().isEvaluating());
    EXPECT_FALSE(editor.overlay().items().empty());
    expectSameAsFresh("the reading ended");

    setLongSheet();
    editor.setSelectedRange({longSheet.size() / 2, 0});
    type(&editor, QStringLiteral("7\n$12 to EUR"));
    EXPECT_FALSE(notebook.results().isEvaluating());
    expectSameAsFresh("typing while it was read");

    setLongSheet();
    RatesTable taught = ratesWithEuroAt(euro);
    taught.rates["QZX"] = 3;
    kept.setRates(taught, crypto);
    EXPECT_FALSE(notebook.results().isEvaluating());
    expectSameAsFresh("rates taught a currency while it was read");

    setLongSheet();
    notebook.setText(bench);
    EXPECT_FALSE(notebook.results().isEvaluating());
    expectSameAsFresh("another text set while it was read");
}

// A key typed while a long sheet is read changes the editor's text in place: the reading, which
// shares that text with the editor, lets go of it before the key changes it, rather than the editor
// copying it whole beside it. The window then shows what a fresh notebook shows.
TEST_F(NotebookKeptSheet, AKeyTypedWhileALongSheetIsReadChangesTheEditorsTextInPlace)
{
    kept.setRates(ratesWithEuroAt(euro), crypto);
    NotebookController &notebook = *kept.notebook;
    NotebookTextView &editor = kept.editor();
    {
        const QString bench = QString::fromStdU16String(benchmarkSheet());
        QString longSheet = bench;
        while (static_cast<std::size_t>(longSheet.count(QLatin1Char('\n'))) + 1
               < SheetResults::clockLagsFromLines)
            longSheet += QLatin1Char('\n') + bench;
        // Room for the key: changed in place, the text keeps its characters where they are.
        longSheet.reserve(longSheet.size() + 64);
        notebook.setText(longSheet);
    }
    ASSERT_TRUE(notebook.results().isEvaluating());
    const QChar *characters = editor.text().constData();
    editor.setSelectedRange({editor.text().size() / 2, 0});
    type(&editor, QStringLiteral("7"));
    EXPECT_EQ(editor.text().constData(), characters);
    EXPECT_FALSE(notebook.results().isEvaluating());
    expectSameAsFresh("a key typed while it was read");
}

// An edit of many new lines (a long paste, another program's change, a redo) is read on a thread
// of its own: the window shows the new text at once, then what a fresh notebook shows once the
// reading ends, or at the next key; an edit of fewer lines is read at once.
TEST_F(NotebookKeptSheet, AnEditOfManyLinesIsReadBesideAndThenShowsWhatAFreshNotebookShows)
{
    kept.setRates(ratesWithEuroAt(euro), crypto);
    const QString bench = QString::fromStdU16String(benchmarkSheet());
    QString many = bench;
    while (static_cast<std::size_t>(many.count(QLatin1Char('\n')))
           < SheetResults::linesOfAnEditReadBeside)
        many += QLatin1Char('\n') + bench;
    // Exactly as many line breaks as an edit read beside spans, and one fewer.
    const QStringList lines
        = many.split(QLatin1Char('\n'))
              .mid(0, static_cast<qsizetype>(SheetResults::linesOfAnEditReadBeside));
    const QString pasted = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString shorter = lines.join(QLatin1Char('\n'));
    NotebookController &notebook = *kept.notebook;
    NotebookTextView &editor = kept.editor();
    notebook.setText(QStringLiteral("rate = $65\n2 rate\nTotal"));
    const auto waitForTheReading = [&] {
        const auto waited = std::chrono::steady_clock::now();
        while (notebook.results().isEvaluating()
               && std::chrono::steady_clock::now() - waited < std::chrono::minutes(2))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(notebook.results().isEvaluating());
    };

    editor.replaceCharacters({11, 0}, pasted, {11, 0}, QStringLiteral("Paste"));
    EXPECT_TRUE(notebook.results().isEvaluating());
    EXPECT_TRUE(editor.overlay().items().empty());
    waitForTheReading();
    EXPECT_FALSE(editor.overlay().items().empty());
    expectSameAsFresh("a long paste was read");

    // Taking the lines out again reads no new line.
    editor.undo();
    EXPECT_FALSE(notebook.results().isEvaluating());
    expectSameAsFresh("its undo");
    editor.redo();
    EXPECT_TRUE(notebook.results().isEvaluating());
    type(&editor, QStringLiteral("7"));
    EXPECT_FALSE(notebook.results().isEvaluating());
    expectSameAsFresh("a key typed while its redo was read");

    // One line fewer is read at once.
    editor.replaceCharacters({0, 0}, shorter, {0, 0}, QStringLiteral("Paste"));
    EXPECT_FALSE(notebook.results().isEvaluating());
    expectSameAsFresh("a shorter paste");
}

// At launch the sheet is evaluated once, with the rates of the cache: not once without them and
// then again whole when they come.
TEST_F(NotebookKeptSheet, ASheetLoadedAtLaunchIsEvaluatedOnceWithTheCachedRates)
{
    const QString text = QStringLiteral("$30 to EUR\n2 EUR + $1\nsum");
    QTemporaryDir launchFolder;
    {
        Window before(launchFolder.path(), prefs, clock);
        before.setRates(ratesWithEuroAt(euro), crypto);
    }
    QFile sheet(QDir(launchFolder.path()).filePath(QStringLiteral("sheet.txt")));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write(text.toUtf8());
    sheet.close();

    Window launched(launchFolder.path(), prefs, clock);
    int evaluations = 0;
    launched.notebook->results().now = [&] {
        ++evaluations;
        return Instant(clock);
    };
    launched.notebook->loadNotes();
    EXPECT_EQ(evaluations, 1);
    ASSERT_TRUE(launched.rates->table());

    QTemporaryDir otherFolder;
    Window fresh(otherFolder.path(), prefs, clock);
    fresh.setRates(ratesWithEuroAt(euro), crypto);
    fresh.notebook->setText(text);
    fresh.editor().setSelectedRange({text.size(), 0});
    const auto found = difference(shownBy(launched), shownBy(fresh));
    ASSERT_FALSE(found) << *found;
}

// At launch the sheet's first evaluation starts as the window is made, and the load takes it when
// nothing it read but the clock changed meanwhile. Whatever comes in between (the window's own
// settings, an edit, other rates in the cache, a setting, the sheet changed on disk, the clock),
// the window then shows what a fresh notebook shows for its text; the next keystroke is read as an
// edit.
TEST_F(NotebookKeptSheet, ALaunchShowsWhatItsSheetSaysWhateverCameBeforeTheLoad)
{
    enum class Between {
        nothing,
        windowSettings,
        decimals,
        edit,
        rates,
        emBase,
        fileChanged,
        clock
    };
    struct Case
    {
        const char *name;
        std::optional<QString> sheet; // none: no file
        Between between;
        bool takesStarted;
        // Whether the evaluation starts as the window is made: a long sheet's waits for the load.
        bool startsEarly = true;
    };
    const QString text = QStringLiteral("$30 to EUR\nrate = 4 EUR\n12 * rate\n1 em in px\n"
                                        "2 EUR + $1\nnow\nsum\n\n# Notes\n3 + 4");
    QString longSheet;
    while (longSheet.toUtf8().size() <= NotebookController::longestSheetEvaluatedWhileBuilding)
        longSheet += text + QStringLiteral("\n");
    const Case cases[] = {
        {"nothing", text, Between::nothing, true},
        {"an empty sheet", QString(), Between::nothing, true},
        {"no sheet file", std::nullopt, Between::nothing, true},
        {"the drawer and the answers column placed", text, Between::windowSettings, true},
        {"other decimals", text, Between::decimals, true},
        {"an edit", text, Between::edit, false},
        {"other rates in the cache", text, Between::rates, false},
        {"another em size", text, Between::emBase, false},
        {"the sheet changed on disk", text, Between::fileChanged, false},
        {"the clock in the next second", text, Between::clock, true},
        {"a sheet too long to start early", longSheet, Between::nothing, false, false},
    };
    const double launchedAt = clock;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        clock = launchedAt;
        auto windowPrefs = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
        windowPrefs->setMaxDecimals(8);
        windowPrefs->setEmBasePixels(16);
        QTemporaryDir launchFolder;
        const QString sheetFile = QDir(launchFolder.path()).filePath(QStringLiteral("sheet.txt"));
        const auto writeSheet = [&](const QString &content) {
            QFile file(sheetFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8());
        };
        double cachedEuro = euro;
        {
            Window before(launchFolder.path(), windowPrefs, clock);
            before.writeCache(ratesWithEuroAt(cachedEuro), crypto);
        }
        if (test.sheet)
            writeSheet(*test.sheet);

        Window launched(launchFolder.path(), windowPrefs, clock,
                        NotebookController::FirstEvaluation::whileBuilding);
        switch (test.between) {
        case Between::nothing:
            break;
        case Between::windowSettings:
            windowPrefs->setDrawerOpen(true);
            windowPrefs->setResultsFraction(0.4);
            break;
        case Between::decimals:
            windowPrefs->setMaxDecimals(2);
            break;
        case Between::edit:
            type(&launched.editor(), QStringLiteral("7 * 6"));
            break;
        case Between::rates:
            cachedEuro = 0.5;
            launched.writeCache(ratesWithEuroAt(cachedEuro), crypto);
            break;
        case Between::emBase:
            windowPrefs->setEmBasePixels(20);
            break;
        case Between::fileChanged:
            writeSheet(QStringLiteral("2 + 2\n$5 to EUR"));
            break;
        case Between::clock:
            clock += 1;
            break;
        }
        EXPECT_EQ(launched.notebook->results().hasStarted(),
                  test.startsEarly && test.between != Between::edit);
        const int readsBefore = launched.clockReads;
        launched.notebook->loadNotes();
        // The evaluation started is compared with what the load would start, in the same context
        // but for the clock, read once. One taken is brought to the load's clock by an update;
        // one not taken is followed by a whole reading of the text loaded.
        EXPECT_EQ(launched.clockReads - readsBefore, 1);
        EXPECT_EQ(!launched.notebook->results().lastChange().whole, test.takesStarted);
        EXPECT_FALSE(launched.notebook->results().hasStarted());

        const auto expectSameAsFreshNotebook = [&](const std::string &after) {
            const auto found = differenceFromFresh(launched, windowPrefs, clock, cachedEuro);
            EXPECT_FALSE(found) << after << ": " << *found;
            return !found;
        };
        if (!expectSameAsFreshNotebook("the load"))
            continue;

        // The first line, typed on: read again alone, with what depends on it.
        const qsizetype lineEnd = launched.editor().text().indexOf(QChar(u'\n'));
        launched.editor().setSelectedRange(
            {lineEnd < 0 ? launched.editor().text().size() : lineEnd, 0});
        type(&launched.editor(), QStringLiteral("0"));
        const IncrementalEvaluator::Change &change = launched.notebook->results().lastChange();
        EXPECT_FALSE(change.whole);
        if (launched.notebook->results().lineCount() > 3) {
            EXPECT_LT(change.evaluated, launched.notebook->results().lineCount());
        }
        expectSameAsFreshNotebook("a keystroke");
    }
}

// Another program's change of the sheet's file comes in as the smallest replacement of the text,
// wherever the caret is, whole or (many lines) in pieces: the editor then holds, and the window
// shows, what the same text set whole gives; Undo brings back the text before it in one step, Redo
// the change.
TEST_F(NotebookKeptSheet, AChangeOnDiskShowsWhatTheSameTextSetWholeShowsAndUndoesInOneStep)
{
    kept.setRates(ratesWithEuroAt(euro), crypto);
    const QStringList bench = QString::fromStdU16String(benchmarkSheet()).split(QLatin1Char('\n'));
    const auto lines = [&](qsizetype from, qsizetype count) {
        return bench.mid(from, count).join(QLatin1Char('\n')).toUtf8();
    };
    const QByteArray twoUnits = lines(0, 100) + "\nx = 2 \xF0\x9F\x98\x80 + 3\n" + lines(100, 100);
    QByteArray crlf = lines(0, 200);
    crlf.replace("\n", "\r\n");
    struct Case
    {
        const char *name;
        QByteArray before;
        QByteArray after;
        qsizetype caret; // -1: the end
    };
    const Case cases[] = {
        {"lines added at the end, caret at the start", lines(0, 300), lines(0, 600), 0},
        {"lines added at the end, caret at the end", lines(0, 300), lines(0, 600), -1},
        {"lines added at the start", lines(300, 300), lines(0, 600), 4000},
        {"lines taken from the middle, caret among them", lines(0, 600),
         lines(0, 200) + "\n" + lines(400, 200), 9000},
        {"every line another", lines(0, 300), lines(500, 400), 100},
        {"from nothing", "", lines(0, 300), 0},
        {"to nothing", lines(0, 300), "", 2000},
        {"a character of two units changed in its second", twoUnits,
         QByteArray(twoUnits).replace("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"), -1},
        {"line ends written as CRLF", lines(0, 100), crlf, -1},
        {"a lone CR among many new lines", lines(0, 100),
         lines(0, 100) + "\nnote\r 5 kg\n" + lines(100, 200), 0},
        {"a paragraph separator among many new lines", lines(0, 100),
         lines(0, 100) + "\n4 kg\xE2\x80\xA9" + lines(100, 200), 0},
        {"the same size", "rent = 1200\n" + lines(0, 100), "rent = 1300\n" + lines(0, 100), -1},
    };
    const QString sheetFile = kept.notebook->notes().path();
    const auto write = [&](const QByteArray &bytes) {
        QFile file(sheetFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // What the editor holds for a file's text set whole.
    const auto setWhole = [](const QByteArray &bytes) {
        NotebookTextView editor;
        editor.setText(SheetText::readingForm(QString::fromUtf8(bytes)));
        return editor.text();
    };
    NotebookTextView &editor = kept.editor();
    auto timers = std::make_shared<platform::ManualScheduler>();
    kept.notebook->setScheduler(timers);
    for (const qsizetype pieceLines : {NotebookController::outsideChangePieceLines, qsizetype(37)})
        for (const Case &testCase : cases) {
            SCOPED_TRACE(std::string(testCase.name) + ", pieces of " + std::to_string(pieceLines));
            kept.notebook->setOutsideChangePieceLines(pieceLines);
            write(testCase.before);
            kept.notebook->loadNotes();
            kept.notebook->finishEvaluation();
            const QString before = setWhole(testCase.before);
            ASSERT_EQ(editor.text(), before);
            editor.setSelectedRange({testCase.caret < 0 ? before.size() : testCase.caret, 0});

            write(testCase.after);
            kept.notebook->takeChangesFromDisk();
            // A piece at each turn of the timers.
            for (int turn = 0; turn < 100 && kept.notebook->takesOutsideChange(); ++turn)
                timers->advance(std::chrono::milliseconds(1));
            ASSERT_FALSE(kept.notebook->takesOutsideChange());
            kept.notebook->finishEvaluation();
            const QString after = setWhole(testCase.after);
            ASSERT_EQ(editor.text(), after);
            EXPECT_EQ(kept.notebook->statusLine().saveLabel()->text(),
                      "Changed by another program. Ctrl+Z takes it back.");
            expectSameAsFresh("the change");
            EXPECT_EQ(kept.notebook->undo().undoActionName(),
                      NotebookController::outsideChangeActionName());

            pressKey(&editor, Qt::Key_Z, Qt::ControlModifier);
            kept.notebook->finishEvaluation();
            ASSERT_EQ(editor.text(), before);
            expectSameAsFresh("its undo");
            pressKey(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            kept.notebook->finishEvaluation();
            ASSERT_EQ(editor.text(), after);
            expectSameAsFresh("its redo");
            kept.notebook->notes().flush();
        }
}

} // namespace devev::testing
