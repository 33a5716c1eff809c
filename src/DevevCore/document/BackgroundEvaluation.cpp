#include "document/BackgroundEvaluation.h"

#include <utility>

namespace devev {

BackgroundEvaluation::BackgroundEvaluation(std::u16string_view text, const EvalContext &context,
                                           std::function<void()> ended)
    : text_(text)
    , context_(context)
    , tellEnded_(std::move(ended))
    , thread_([this] {
        try {
            evaluator_.updateBorrowing(text_, context_);
        } catch (...) {
            failure_ = std::current_exception();
        }
        ended_.store(true, std::memory_order_release);
        if (tellEnded_)
            tellEnded_();
    })
{ }

BackgroundEvaluation::~BackgroundEvaluation()
{
    if (thread_.joinable())
        thread_.join();
}

bool BackgroundEvaluation::evaluates(std::u16string_view text, const EvalContext &context) const
{
    return EvalContext::sameApartFromClock(context, context_) && text == text_;
}

void BackgroundEvaluation::wait()
{
    if (thread_.joinable())
        thread_.join();
}

IncrementalEvaluator BackgroundEvaluation::take()
{
    wait();
    if (failure_)
        std::rethrow_exception(failure_);
    return std::move(evaluator_);
}

} // namespace devev
