#include "notebook/SheetResults.h"

#include "platform/EngineText.h"
#include "platform/SystemClock.h"
#include "rates/RatesService.h"
#include "storage/Preferences.h"

namespace devev {

using platform::currentInstant;
using platform::fromUtf8;
using platform::utf16View;

namespace {

// The settings that change answers (not their layout).
std::vector<std::int64_t> answerSettingsOf(const Preferences &prefs)
{
    return {prefs.maxDecimals(), prefs.currencyDecimals(), prefs.cryptoDecimals(),
            prefs.inchFractions(), prefs.emBasePixels()};
}

} // namespace

const QString &SheetResults::mixedUnitsText()
{
    static const QString text = QStringLiteral("Mixed Units");
    return text;
}

SheetResults::SheetResults(std::shared_ptr<Preferences> prefs, std::shared_ptr<RatesService> rates)
    : now(currentInstant)
    , prefs_(std::move(prefs))
    , rates_(std::move(rates))
    , locale_(platform::Locale::current())
    , calendar_(platform::TimeZone::current(), locale_)
    , monthFirstDates_(EvalContext::localeIsMonthFirst(locale_))
{ }

EvalContext SheetResults::context() const
{
    return EvalContext(calendar_, now(), rates_->table(), rates_->crypto(),
                       static_cast<double>(prefs_->emBasePixels()), monthFirstDates_);
}

ResultFormatter SheetResults::formatter() const
{
    return ResultFormatter(prefs_->maxDecimals(), prefs_->currencyDecimals(),
                           prefs_->cryptoDecimals(), prefs_->inchFractions(), locale_, calendar_,
                           dateFormatters_);
}

void SheetResults::evaluate(const QString &text)
{
    answerSettings_ = answerSettingsOf(*prefs_);
    DocumentEvaluator evaluator(context());
    outcomes_ = evaluator.evaluate(utf16View(text));

    const ResultFormatter format = formatter();
    totalByUnit_.clear();
    for (const Quantity &total : evaluator.grandTotals(outcomes_))
        totalByUnit_.append(fromUtf8(format.format(total)));
    if (totalByUnit_.isEmpty())
        totalText_.clear();
    else if (totalByUnit_.size() == 1)
        totalText_ = QStringLiteral("Total ") + totalByUnit_.front();
    else
        totalText_ = mixedUnitsText();
}

bool SheetResults::answerSettingsChanged() const
{
    return answerSettingsOf(*prefs_) != answerSettings_;
}

std::map<std::int64_t, SheetResults::Answer> SheetResults::refreshAnswers(std::int64_t caretLine)
{
    const ResultFormatter format = formatter();
    std::map<std::int64_t, Answer> items;
    std::map<std::int64_t, QString> displayed;
    for (std::size_t i = 0; i < outcomes_.size(); ++i) {
        const LineOutcome &outcome = outcomes_[i];
        const auto line = static_cast<std::int64_t>(i);
        if (outcome.kind == LineOutcome::Kind::value && outcome.value) {
            QString text = fromUtf8(format.format(*outcome.value));
            items[line] = {text, false};
            displayed[line] = std::move(text);
        } else if (outcome.kind == LineOutcome::Kind::error) {
            // A line still being typed shows no error until the caret leaves it.
            if (outcome.incomplete && line == caretLine)
                continue;
            const QString message
                = outcome.message ? fromUtf8(*outcome.message) : QStringLiteral("Error");
            items[line] = {message, true};
            displayed[line] = QStringLiteral("\u26A0 ") + message;
        }
    }
    displayed_ = std::move(displayed);
    return items;
}

SheetResults::SelectionStats
SheetResults::selectionStats(const std::vector<std::int64_t> &lines) const
{
    std::vector<std::size_t> block;
    block.reserve(lines.size());
    for (const std::int64_t line : lines) {
        if (line >= 0 && line < static_cast<std::int64_t>(outcomes_.size()))
            block.push_back(static_cast<std::size_t>(line));
    }
    SelectionStats stats;
    if (block.empty())
        return stats;
    const DocumentEvaluator evaluator(context());
    const auto sum = evaluator.summarize(block, outcomes_, SummaryKind::sum);
    if (!sum)
        return stats;
    const ResultFormatter format = formatter();
    stats.sum = fromUtf8(format.format(Value(*sum)));
    if (const auto average = evaluator.summarize(block, outcomes_, SummaryKind::mean))
        stats.average = fromUtf8(format.format(Value(*average)));
    return stats;
}

} // namespace devev
