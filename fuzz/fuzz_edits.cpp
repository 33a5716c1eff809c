// Random editing sessions over a sheet kept between edits: the fuzzer's bytes choose the sheet
// (empty, one whose lines depend on each other, or one of many amounts of a few kinds, which
// passes the kept totals' checkpoints), the edits (typing, deleting, pasting, moving lines; in
// sessions of large edits also selections of many lines, everything replaced, joins, blocks moved,
// undo and redo) and the changes of the clock, the rates and the settings. After every step the
// kept sheet must give exactly the outcomes and totals of a whole evaluation of the same text in
// the same context; a difference is printed and aborts.

#include "FuzzSetup.h"
#include "document/IncrementalEvaluator.h"
#include "testsupport/SheetEdits.h"

#include <cstdio>
#include <cstdlib>

using namespace devev;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // At most 64 steps of two bytes each after the first byte.
    if (size == 0 || size > 129)
        return 0;
    EvalContext context = fuzzing::makeContext();
    std::u16string text;
    std::vector<std::u16string> pasted = testing::dependentSheetLines();
    if (data[0] & 1)
        text = testing::dependentSheet();
    if (data[0] & 2) {
        text = testing::amountsSheet(300);
        for (std::size_t line = 0; line < 40; ++line)
            pasted.push_back(testing::amountsSheetLine(line * 7));
    }
    // Money in two currencies that cannot be added makes totals of its own.
    if (data[0] & 4)
        context.rates.reset();
    const auto sizes
        = data[0] & 8 ? testing::SheetSteps::Sizes::large : testing::SheetSteps::Sizes::small;
    std::size_t next = 1;
    testing::SheetSteps steps(
        [&]() -> std::uint32_t {
            if (next + 1 >= size)
                return 0;
            const std::uint32_t drawn = data[next] | (data[next + 1] << 8);
            next += 2;
            return drawn;
        },
        std::move(pasted), sizes);

    testing::SheetHistory history;
    IncrementalEvaluator sheet;
    for (int step = 0;; ++step) {
        sheet.update(text, context);
        const DocumentEvaluator whole(context);
        const std::vector<LineOutcome> expected = whole.evaluate(text);
        const auto difference
            = testing::firstDifference(text, expected, sheet.sheetOutcomes(),
                                       whole.grandTotals(expected), sheet.grandTotals());
        if (difference) {
            std::fprintf(stderr, "after step %d: %s\n", step, difference->c_str());
            std::abort();
        }
        if (next + 1 >= size)
            return 0;
        const testing::SheetStep change = steps.next(text);
        testing::applyToText(change, text, &history);
        testing::applyToContext(change, context);
    }
}
