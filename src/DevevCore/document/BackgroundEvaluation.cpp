#include "document/BackgroundEvaluation.h"

#include <utility>

namespace devev {

BackgroundEvaluation::BackgroundEvaluation(std::u16string_view text, const EvalContext &context)
    : BackgroundEvaluation(text, context, false)
{ }

BackgroundEvaluation::BackgroundEvaluation(std::u16string_view text, const EvalContext &context,
                                           LentText)
    : BackgroundEvaluation(text, context, true)
{ }

BackgroundEvaluation::BackgroundEvaluation(std::u16string_view text, const EvalContext &context,
                                           bool lent)
    : lent_(lent)
    , copy_(lent ? std::u16string_view() : text)
    , text_(lent ? text : std::u16string_view(copy_))
    , context_(context)
    , thread_([this] {
        try {
            if (lent_)
                evaluator_.updateBorrowing(text_, context_);
            else
                evaluator_.update(text_, context_);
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
