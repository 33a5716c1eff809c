// The answers column keeps no answers of its own: it draws what the results format when asked and
// redraws the lines each refresh names. After every step of random editing sessions (edits, the
// caret moving, the clock, settings that change how answers are written), each line whose shown
// answer differs from what the column drew before is named by the refresh (or the refresh redraws
// everything), and the answers asked for equal those of results evaluated afresh.

#include "notebook/SheetResults.h"
#include "platform/QtMainQueue.h"
#include "rates/RatesService.h"
#include "storage/MemoryIntStore.h"
#include "storage/Preferences.h"
#include "testsupport/SheetEdits.h"
#include "testsupport/ui/SilentFetcher.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

#include <QTemporaryDir>

namespace devev {

void PrintTo(const ShownAnswer &answer, std::ostream *out)
{
    *out << (answer.isError ? "error \"" : "\"") << answer.text.toStdString() << '"';
}

namespace testing {
namespace {

using Column = std::map<std::int64_t, ShownAnswer>;

// Every line's answer as the column would draw it now.
Column columnOf(const SheetResults &results)
{
    Column column;
    for (std::int64_t line = 0; line < static_cast<std::int64_t>(results.lineCount()); ++line) {
        if (auto answer = results.shownAnswer(line))
            column.emplace(line, std::move(*answer));
    }
    return column;
}

// The line of the column before the change that stands at `line` after it; none for a line the
// change replaced.
std::optional<std::int64_t> lineBefore(const ShownAnswersChange &change, std::int64_t line)
{
    if (line < change.first)
        return line;
    if (line < change.first + change.inserted)
        return std::nullopt;
    return line - change.inserted + change.removed;
}

class SheetResultsChange : public ::testing::Test
{
protected:
    SheetResultsChange()
    {
        prefs->setMaxDecimals(8);
        results.now = [this] { return Instant(clock); };
    }

    std::shared_ptr<SheetResults> freshResults(const QString &text, std::int64_t caretLine,
                                               Instant at)
    {
        auto fresh = std::make_shared<SheetResults>(prefs, rates);
        fresh->now = [at] { return at; };
        fresh->evaluate(text);
        fresh->refreshAnswers(caretLine);
        return fresh;
    }

    static std::int64_t lineOf(const std::u16string &text, std::size_t position)
    {
        return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position),
                          u'\n');
    }

    QTemporaryDir folder;
    std::shared_ptr<Preferences> prefs
        = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    std::shared_ptr<RatesService> rates = std::make_shared<RatesService>(
        std::filesystem::path(QDir(folder.path()).filePath("rates.json").toStdString()),
        std::make_shared<SilentFetcher>(), nullptr, std::make_shared<platform::QtMainQueue>());
    double clock = 1717581600;
    SheetResults results{prefs, rates};
};

TEST_F(SheetResultsChange, EachRefreshNamesEveryLineWhoseShownAnswerChanged)
{
    for (const std::uint32_t seed : {3u, 11u, 29u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::u16string text = dependentSheet();
        std::size_t caret = text.size();
        results.forget();
        results.evaluate(QString::fromStdU16String(text));
        results.refreshAnswers(lineOf(text, caret));
        Column drawn = columnOf(results);
        std::mt19937 generator(seed);
        std::vector<std::u16string> pasted;
        for (const std::u16string_view line : splitLines(text))
            pasted.emplace_back(line);
        SheetSteps draw([&] { return static_cast<std::uint32_t>(generator()); }, pasted);
        for (int n = 0; n < 150 && !HasFatalFailure(); ++n) {
            SCOPED_TRACE("step " + std::to_string(n + 1));
            SheetStep step = draw.next(text);
            if (step.kind == SheetStep::Kind::moveLineDown)
                step = moveLineDownAsReplace(text, step.line);
            switch (step.kind) {
            case SheetStep::Kind::replace:
            case SheetStep::Kind::moveLineDown:
                text.replace(step.position, step.length, step.text);
                caret = step.position + step.text.size();
                break;
            case SheetStep::Kind::caret:
                caret = step.position;
                break;
            case SheetStep::Kind::clock:
                clock += step.seconds;
                break;
            case SheetStep::Kind::rates:
            case SheetStep::Kind::emBase:
            case SheetStep::Kind::dateOrder:
                prefs->setMaxDecimals(prefs->maxDecimals() == 8 ? 3 : 8);
                break;
            case SheetStep::Kind::undo:
            case SheetStep::Kind::redo:
                // Drawn only in sessions of large edits.
                break;
            }
            const QString sheet = QString::fromStdU16String(text);
            if (step.kind != SheetStep::Kind::caret || results.answerSettingsChanged())
                results.evaluate(sheet);
            const std::int64_t caretLine = lineOf(text, caret);
            const ShownAnswersChange change = results.refreshAnswers(caretLine);
            const Column now = columnOf(results);
            if (!change.whole) {
                const std::set<std::int64_t> named(change.lines.begin(), change.lines.end());
                std::set<std::int64_t> lines;
                for (const auto &[line, answer] : now)
                    lines.insert(line);
                for (const auto &[line, answer] : drawn) {
                    if (line < change.first)
                        lines.insert(line);
                    else if (line >= change.first + change.removed)
                        lines.insert(line - change.removed + change.inserted);
                }
                for (const std::int64_t line : lines) {
                    const auto before = lineBefore(change, line);
                    if (!before)
                        continue;
                    const auto was = drawn.find(*before);
                    const auto is = now.find(line);
                    const bool same = was != drawn.end() && is != now.end()
                                          ? was->second == is->second
                                          : (was == drawn.end()) == (is == now.end());
                    ASSERT_TRUE(same || named.count(line))
                        << "line " << line + 1 << " changed its answer unnamed";
                }
            }
            // Evaluated afresh at the sheet's instant, which the clock may have moved past
            // within its second.
            const auto fresh = freshResults(sheet, caretLine, *results.instant());
            ASSERT_EQ(now, columnOf(*fresh));
            ASSERT_EQ(results.displayed(), fresh->displayed());
            drawn = now;
        }
    }
}

TEST_F(SheetResultsChange, LetsGoOfTheTextAnEvaluationUnderWayReadsBeforeItChanges)
{
    const QString sheet = QString::fromStdU16String(dependentSheet());
    const QString head = QStringLiteral("rate = 5\n");
    ASSERT_TRUE(sheet.startsWith(head));
    const QString tail = sheet.mid(head.size());
    // A sheet set whole, and the same text as an edit that put its first line before the rest.
    const std::pair<const char *, std::function<void(const QString &)>> starts[] = {
        {"a sheet set whole",
         [&](const QString &text) {
             results.startEvaluating(
                 text, [] {}, nullptr);
         }},
        {"an edit",
         [&](const QString &text) {
             results.evaluate(tail);
             results.startEvaluatingEdit(text, 0, tail.size(), nullptr);
         }},
    };
    for (const auto &[name, start] : starts) {
        SCOPED_TRACE(name);
        results.forget();
        // Shared with nothing but the evaluation.
        QString text(sheet.constData(), sheet.size());
        start(text);
        ASSERT_TRUE(results.isEvaluating());
        EXPECT_FALSE(text.isDetached());

        results.letGoOfText();
        EXPECT_TRUE(text.isDetached());
        EXPECT_TRUE(results.isEvaluating());

        // "rate = 7", which the lines below read.
        text[head.size() - 2] = QLatin1Char('7');
        results.evaluateEdit(text, head.size() - 2, text.size() - head.size() + 1);
        EXPECT_FALSE(results.isEvaluating());
        SheetResults fresh(prefs, rates);
        fresh.now = results.now;
        fresh.evaluate(text);
        EXPECT_EQ(results.displayed(), fresh.displayed());
        EXPECT_EQ(results.totalByUnit(), fresh.totalByUnit());
    }
}

} // namespace
} // namespace testing
} // namespace devev
