/*
 * Runs an IncrementalEvaluator over a whole sheet or one edit, on a thread the constructor starts.
 * run() leaves its outcome in evaluator_ or failure_, then raises ended_. take() and letGoOfText()
 * join the thread through wait() before they touch the evaluator, so no lock guards it.
 */
#include "document/BackgroundEvaluation.h"

#include <utility>

namespace devev {

BackgroundEvaluation::BackgroundEvaluation(std::u16string_view text, const EvalContext &context,
                                           std::function<void()> ended)
    : text_(text)
    , context_(context)
    , tellEnded_(std::move(ended))
    , thread_([this] { run(); })
{ }

BackgroundEvaluation::BackgroundEvaluation(IncrementalEvaluator evaluator, std::u16string_view text,
                                           std::size_t unchangedPrefix, std::size_t unchangedSuffix,
                                           const EvalContext &context, std::function<void()> ended)
    : text_(text)
    , edit_(Edit{unchangedPrefix, unchangedSuffix})
    , context_(context)
    , evaluator_(std::move(evaluator))
    , tellEnded_(std::move(ended))
    , thread_([this] { run(); })
{ }

void BackgroundEvaluation::run()
{
    try {
        if (edit_)
            evaluator_.updateEdited(text_, edit_->unchangedPrefix, edit_->unchangedSuffix,
                                    context_);
        else
            evaluator_.updateBorrowing(text_, context_);
    } catch (...) {
        // An exception leaving the thread's function would end the process, so it is kept for
        // take() to rethrow.
        failure_ = std::current_exception();
    }
    // Pairs with the acquire in hasEnded(): whoever reads true also sees what the thread wrote
    // before.
    ended_.store(true, std::memory_order_release);
    if (tellEnded_)
        tellEnded_();
}

BackgroundEvaluation::~BackgroundEvaluation()
{
    if (thread_.joinable())
        thread_.join();
}

bool BackgroundEvaluation::evaluates(std::u16string_view text, const EvalContext &context) const
{
    // holdsText_ is needed because letGoOfText() empties text_, which would then match an empty
    // sheet.
    return !edit_ && holdsText_ && EvalContext::sameApartFromClock(context, context_)
           && text == text_;
}

void BackgroundEvaluation::wait()
{
    if (thread_.joinable())
        thread_.join();
}

void BackgroundEvaluation::letGoOfText()
{
    wait();
    evaluator_.dropText();
    text_ = {};
    holdsText_ = false;
}

IncrementalEvaluator BackgroundEvaluation::take()
{
    wait();
    if (failure_)
        std::rethrow_exception(failure_);
    return std::move(evaluator_);
}

} // namespace devev
