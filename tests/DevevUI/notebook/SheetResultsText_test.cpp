// An evaluation read on a thread of its own (a long sheet set whole, an edit of many lines) reads
// the editor's own text, shared rather than copied. Before the editor changes that text the
// results let go of it, so that the editor changes it in place; the outcome still waits to be
// taken, and the answers and totals after the change are those of results that read the changed
// text afresh.

#include "notebook/SheetResults.h"
#include "platform/QtMainQueue.h"
#include "rates/RatesService.h"
#include "storage/MemoryIntStore.h"
#include "storage/Preferences.h"
#include "testsupport/SheetEdits.h"
#include "testsupport/ui/SilentFetcher.h"

#include <functional>
#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace devev::testing {
namespace {

class SheetResultsText : public ::testing::Test
{
protected:
    SheetResultsText()
    {
        results.now = [this] { return Instant(clock); };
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

} // namespace

TEST_F(SheetResultsText, LetsGoOfTheTextAnEvaluationUnderWayReadsBeforeItChanges)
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

} // namespace devev::testing
