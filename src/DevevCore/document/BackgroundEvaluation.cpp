#include "document/BackgroundEvaluation.h"

#include <utility>

namespace devev {

BackgroundEvaluation::BackgroundEvaluation(std::u16string_view text, const EvalContext &context)
    : text_(text)
    , context_(context)
    , thread_([this] {
        try {
            evaluator_.updateBorrowing(text_, context_);
        } catch (...) {
            failure_ = std::current_exception();
        }
    })
{ }

BackgroundEvaluation::~BackgroundEvaluation()
{
    if (thread_.joinable())
        thread_.join();
}

IncrementalEvaluator BackgroundEvaluation::take()
{
    thread_.join();
    if (failure_)
        std::rethrow_exception(failure_);
    return std::move(evaluator_);
}

} // namespace devev
