/*
 * Stores the updater's state and failure and reports real changes through one callback, which runs
 * inside the setter before it returns.
 */
#include "update/UpdateDriving.h"

namespace devev {

bool UpdateStateHolder::hasUpdate() const
{
    return state_.is(UpdateState::Kind::available)
           || state_.is(UpdateState::Kind::needsManualInstall);
}

void UpdateStateHolder::setState(UpdateState state)
{
    if (state == state_)
        return;
    // Stored before notifying, so a callback that reads state() already sees the new value.
    state_ = std::move(state);
    notify();
}

void UpdateStateHolder::setFailure(std::optional<UpdateFailure> failure)
{
    if (failure == failure_)
        return;
    failure_ = std::move(failure);
    notify();
}

void UpdateStateHolder::notify()
{
    // A copy, so a callback that replaces itself finishes running.
    if (ChangeCallback callback = onChange_)
        callback(state_);
}

} // namespace devev
