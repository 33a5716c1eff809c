#pragma once

#include "document/DocumentEvaluator.h"
#include "document/SheetLineReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace devev {

// One run of `DocumentEvaluator::evaluate` over a whole sheet: splits the text into lines and
// reads them in order, keeping every outcome. Lives for that one call. It can also be stepped one
// line at a time, so that the cost of single lines can be measured in context.
class SheetEvaluation : private LinesAbove
{
public:
    // The text must outlive the evaluation.
    SheetEvaluation(const DocumentEvaluator &evaluator, std::u16string_view text);

    // Evaluates the next line and appends its outcome; false once every line has one.
    bool evaluateNextLine();
    const std::vector<LineOutcome> &outcomes() const { return outcomes_; }

    // Every remaining line, then all the outcomes.
    std::vector<LineOutcome> run() &&;

private:
    const LineOutcome &outcome(std::size_t index) const override { return outcomes_[index]; }
    bool joinedBlock(std::size_t index) const override { return joined_[index]; }

    std::u16string_view text_;
    // Where the next line starts; past the end once the last line is done.
    std::size_t nextLineStart_ = 0;
    std::vector<LineOutcome> outcomes_;
    std::vector<bool> joined_;
    SheetLineReader reader_;
    LineEffects effects_;
};

} // namespace devev
