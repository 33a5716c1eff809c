#pragma once

#include "update/UpdateState.h"

#include <functional>
#include <optional>

namespace devev {

// What a window sees of the updater: the state, a change callback, and the operations its buttons
// and menu commands ask for. The update controller is the one implementation; windows hold it by
// pointer and never own it.
class UpdateDriving
{
public:
    using ChangeCallback = std::function<void(const UpdateState &)>;

    virtual ~UpdateDriving() = default;

    virtual const UpdateState &state() const = 0;
    virtual const ChangeCallback &onChange() const = 0;
    // One callback at a time (the notebook sets it). It is called on the main thread after every
    // change of `state()` and after every change of `failure()` (then with the unchanged state);
    // assigning an equal value calls nothing.
    virtual void setOnChange(ChangeCallback callback) = 0;
    // True exactly while the state is `available` or `needsManualInstall`.
    virtual bool hasUpdate() const = 0;
    virtual const std::optional<UpdateFailure> &failure() const = 0;

    // These may be called from any thread; the work runs on the main thread.
    // A user-initiated check shows `checking`, `upToDate` and `failed`; an automatic one is silent.
    virtual void checkNow(bool userInitiated) = 0;
    virtual void installAndRelaunch() = 0;
    virtual void skipThisVersion() = 0;
    virtual void remindLater() = 0;
    virtual void installManually() = 0;
};

// The state, failure and callback bookkeeping every implementation shares: the setters call the
// callback only for a real change.
class UpdateStateHolder : public UpdateDriving
{
public:
    const UpdateState &state() const override { return state_; }
    const ChangeCallback &onChange() const override { return onChange_; }
    void setOnChange(ChangeCallback callback) override { onChange_ = std::move(callback); }
    bool hasUpdate() const override;
    const std::optional<UpdateFailure> &failure() const override { return failure_; }

protected:
    void setState(UpdateState state);
    void setFailure(std::optional<UpdateFailure> failure);

private:
    void notify();

    UpdateState state_;
    std::optional<UpdateFailure> failure_;
    ChangeCallback onChange_;
};

} // namespace devev
