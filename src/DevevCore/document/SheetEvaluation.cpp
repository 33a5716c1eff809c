// The run over a whole sheet: the text split at its line feeds, each line read in order.

#include "document/SheetEvaluation.h"

#include <algorithm>

namespace devev {

namespace {

std::int64_t lineCountOf(std::u16string_view text)
{
    return static_cast<std::int64_t>(std::count(text.begin(), text.end(), u'\n')) + 1;
}

} // namespace

SheetEvaluation::SheetEvaluation(const DocumentEvaluator &evaluator, std::u16string_view text)
    : text_(text)
    , reader_(evaluator.context(), lineCountOf(text), *this)
{
    outcomes_.reserve(static_cast<std::size_t>(reader_.lineCount()));
    joined_.reserve(static_cast<std::size_t>(reader_.lineCount()));
}

bool SheetEvaluation::evaluateNextLine()
{
    if (nextLineStart_ > text_.size())
        return false;
    // Only the line feed ends a line; a carriage return stays part of its line.
    const std::size_t start = nextLineStart_;
    const std::size_t feed = text_.find(u'\n', start);
    const std::size_t end = feed == std::u16string_view::npos ? text_.size() : feed;
    nextLineStart_ = end + 1;
    const std::size_t index = outcomes_.size();
    outcomes_.push_back(reader_.read(index, text_.substr(start, end - start),
                                     static_cast<std::int64_t>(start), nullptr, effects_));
    joined_.push_back(effects_.joinsBlock);
    return true;
}

std::vector<LineOutcome> SheetEvaluation::run() &&
{
    while (evaluateNextLine()) { }
    return std::move(outcomes_);
}

} // namespace devev
