/*
 * Supplies the presenter and sheet tests with an updater that does no work: set puts it in a
 * state, and the operations only log a word in calls.
 */
#pragma once

#include "update/UpdateDriving.h"

#include <string>
#include <vector>

namespace devev::testing {

// An updater the test puts in any state; it records which operations were asked for.
class FakeUpdates final : public UpdateStateHolder
{
public:
    std::vector<std::string> calls;

    void set(UpdateState state, std::optional<UpdateFailure> failure = std::nullopt)
    {
        // The failure goes in first, so whatever reacts to the new state already finds the failure
        // belonging to it. Leaving the argument out clears an earlier failure.
        setFailure(std::move(failure));
        setState(std::move(state));
    }
    void checkNow(bool userInitiated) override
    {
        calls.push_back(userInitiated ? "checkNow(user)" : "checkNow");
    }
    void installAndRelaunch() override { calls.push_back("install"); }
    void skipThisVersion() override { calls.push_back("skip"); }
    void remindLater() override { calls.push_back("later"); }
    void installManually() override { calls.push_back("manual"); }
};

inline UpdateInfo sampleOffer(std::string version = "2.1", std::string minimum = "13.0")
{
    // The blank note and the one with markup are there for the tests of how notes are drawn.
    return UpdateInfo(std::move(version), 52, {"Faster sums", "   ", "<b>x</b>"},
                      std::move(minimum));
}

} // namespace devev::testing
