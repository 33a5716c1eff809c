// Evaluates and formats a whole sheet of arbitrary text, as the notebook does on every keystroke:
// one outcome per line, every answer formatted, the grand totals. Any crash, sanitizer report or
// hang is a finding, and so is an outcome that breaks the evaluator's promises (one outcome per
// line, every range inside its line).

#include "FuzzSetup.h"
#include "document/DocumentEvaluator.h"
#include "formatting/ResultFormatter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace devev;

struct Fixture
{
    EvalContext dayFirst = [] {
        EvalContext context = fuzzing::makeContext();
        context.monthFirstDates = false;
        return context;
    }();
    EvalContext monthFirst = fuzzing::makeContext();
    std::shared_ptr<DateFormatterCache> dateFormatters = std::make_shared<DateFormatterCache>();
};

void require(bool promise)
{
    if (!promise)
        std::abort();
}

bool inside(const TextRange &range, const TextRange &line)
{
    return range.location >= line.location && range.length >= 0 && range.end() <= line.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Fixture fixture;
    const std::u16string sheet = fuzzing::decodeLine(data, size);
    const EvalContext &context = size > 0 && (data[0] & 2) ? fixture.monthFirst : fixture.dayFirst;

    const DocumentEvaluator evaluator(context);
    const ResultFormatter formatter(8, 2, 8, 16, platform::Locale("en_US"), context.calendar,
                                    fixture.dateFormatters);
    const std::vector<LineOutcome> outcomes = evaluator.evaluate(sheet);

    require(outcomes.size()
            == static_cast<std::size_t>(std::count(sheet.begin(), sheet.end(), u'\n')) + 1);
    std::int64_t expectedStart = 0;
    for (const LineOutcome &outcome : outcomes) {
        require(outcome.range.location == expectedStart);
        expectedStart = outcome.range.end() + 1;
        require(outcome.isValue() == outcome.value.has_value());
        require(outcome.kind != LineOutcome::Kind::error || outcome.message.has_value());
        for (const Highlight &highlight : outcome.highlights)
            require(inside({highlight.range.location, highlight.range.length}, outcome.range)
                    && highlight.range.length > 0);
        if (const OptionalRange label = outcome.labelRange())
            require(inside(*label, outcome.range));
        if (outcome.value)
            (void)formatter.format(*outcome.value);
        const auto line
            = std::u16string_view(sheet).substr(static_cast<std::size_t>(outcome.range.location),
                                                static_cast<std::size_t>(outcome.range.length));
        (void)DocumentEvaluator::isSummaryRow(line);
    }
    require(static_cast<std::size_t>(expectedStart) == sheet.size() + 1);
    for (const Quantity &total : evaluator.grandTotals(outcomes))
        (void)formatter.format(total);
    return 0;
}
