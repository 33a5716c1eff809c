#pragma once

#include "document/IncrementalEvaluator.h"
#include "values/EvalContext.h"

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace devev {

// The first evaluation of a whole sheet on a thread of its own, while the caller does other work
// with the same text (the window builds its editor's document as the sheet it opens is read).
//
// The thread reads the caller's text in place, which the caller only reads too until the
// evaluator is taken (a long sheet is then not held once more while it is read), in a copy of the
// context (a calendar of its own, copies of the rate tables), into an evaluator of its own, which
// the caller gets only once the thread has ended. What the engine shares between threads besides
// (its unit tables, zones and locale data) is built once and then only read, or guarded, as it is
// for the engine's preparation at launch.
class BackgroundEvaluation
{
public:
    // Starts reading the text, which the caller neither changes nor lets go until the evaluator
    // is taken, and for as long as the evaluator taken borrows it (as after `updateBorrowing`), or
    // until `letGoOfText` returns.
    // `ended`, when given, is called on the evaluation's thread once it has ended (`hasEnded` is
    // then true), to tell the caller's thread; it must not reach the evaluator.
    BackgroundEvaluation(std::u16string_view text, const EvalContext &context,
                         std::function<void()> ended = {});
    // Evaluates an edit on the thread, as `evaluator.updateEdited` does: the text after the edit,
    // which the caller neither changes nor lets go until the evaluator is taken back (or
    // `letGoOfText` returns), and the units at its start and end that the edit left as they were.
    BackgroundEvaluation(IncrementalEvaluator evaluator, std::u16string_view text,
                         std::size_t unchangedPrefix, std::size_t unchangedSuffix,
                         const EvalContext &context, std::function<void()> ended);
    // Waits for the thread when its evaluator was not taken.
    ~BackgroundEvaluation();
    BackgroundEvaluation(const BackgroundEvaluation &) = delete;
    BackgroundEvaluation &operator=(const BackgroundEvaluation &) = delete;

    // Whether the evaluator it hands over evaluated this text in this context but for the clock,
    // so that an update to the context's clock reads again only the lines whose clock readings
    // no longer hold. Does not wait.
    bool evaluates(std::u16string_view text, const EvalContext &context) const;

    // Whether the evaluation has ended, so that `take` does not wait. Does not wait.
    bool hasEnded() const { return ended_.load(std::memory_order_acquire); }
    // Waits for the thread to end.
    void wait();
    // Waits for the thread to end, then lets go of the text: the evaluator no longer borrows it
    // (as after its `dropText`), so that the caller may change its text in place, or let it go,
    // before it takes the evaluator. It then evaluates no text.
    void letGoOfText();
    // Waits for the thread, then hands over the evaluator as its first `update` left it, exactly
    // as one that evaluated the text on the caller's thread; rethrows what the thread threw. Once.
    IncrementalEvaluator take();

private:
    void run();

    struct Edit
    {
        std::size_t unchangedPrefix = 0;
        std::size_t unchangedSuffix = 0;
    };

    std::u16string_view text_;
    bool holdsText_ = true;
    const std::optional<Edit> edit_;
    const EvalContext context_;
    IncrementalEvaluator evaluator_;
    std::exception_ptr failure_;
    const std::function<void()> tellEnded_;
    std::atomic<bool> ended_ = false;
    // Last: it starts once everything it reads is made.
    std::thread thread_;
};

} // namespace devev
