/*
 * Builds the states that carry a value and compares states. Each factory sets the kind together
 * with the one member that kind uses, and readers choose the member by kind, so leftovers of
 * another kind are never looked at.
 */
#include "update/UpdateState.h"

namespace devev {

UpdateState UpdateState::available(UpdateInfo info)
{
    UpdateState state(Kind::available);
    state.info_ = std::move(info);
    return state;
}

UpdateState UpdateState::downloading(double fraction)
{
    UpdateState state(Kind::downloading);
    state.fraction_ = fraction;
    return state;
}

UpdateState UpdateState::failed(std::string message)
{
    UpdateState state(Kind::failed);
    state.message_ = std::move(message);
    return state;
}

UpdateState UpdateState::needsManualInstall(std::string message)
{
    UpdateState state(Kind::needsManualInstall);
    state.message_ = std::move(message);
    return state;
}

// The pointer leads into this object, so it must not be used after the state is destroyed.
const std::string *UpdateState::message() const
{
    if (kind_ == Kind::failed || kind_ == Kind::needsManualInstall)
        return &message_;
    return nullptr;
}

bool UpdateState::operator==(const UpdateState &other) const
{
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::available:
        // Only available() makes this kind, and it fills info_, so both sides hold an offer here.
        return *info_ == *other.info_;
    case Kind::downloading:
        return fraction_ == other.fraction_;
    case Kind::failed:
    case Kind::needsManualInstall:
        return message_ == other.message_;
    default:
        return true;
    }
}

} // namespace devev
