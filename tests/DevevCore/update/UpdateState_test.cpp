/*
 * Checks the update state values and the holder that stores them, without any network or
 * installation. RecordingHolder gives the operations empty bodies and makes setState and
 * setFailure public, so a test can move the holder through states directly. The tests cover what
 * makes two states equal, since that equality settles whether the holder calls its change
 * callback.
 */
#include "update/UpdateDriving.h"

#include <gtest/gtest.h>
#include <vector>

namespace devev {
namespace {

// The bookkeeping alone, with the operations doing nothing.
class RecordingHolder : public UpdateStateHolder
{
public:
    using UpdateStateHolder::setFailure;
    using UpdateStateHolder::setState;

    void checkNow(bool) override { }
    void installAndRelaunch() override { }
    void skipThisVersion() override { }
    void remindLater() override { }
    void installManually() override { }
};

UpdateInfo offer(std::int64_t build = 52)
{
    // Everything except the build is fixed, so two offers with the same build are equal and
    // offer(53) differs from the default in one field.
    return UpdateInfo("2.1", build, {"Faster", "Fixes"}, "13.0");
}

TEST(UpdateInfo, FourArgumentFormIsSupportedWithoutReasonReleaseTextOrSize)
{
    const UpdateInfo info = offer();
    EXPECT_TRUE(info.isSupported);
    EXPECT_FALSE(info.unsupportedReason.has_value());
    EXPECT_EQ(info.released, "");
    EXPECT_EQ(info.size, 0);
}

TEST(UpdateState, EqualityComparesTheCaseAndItsValueOnly)
{
    // A default-made state is idle, the same state a new holder starts in.
    EXPECT_EQ(UpdateState(), UpdateState::idle());
    EXPECT_EQ(UpdateState::available(offer()), UpdateState::available(offer()));
    EXPECT_NE(UpdateState::available(offer()), UpdateState::available(offer(53)));
    // Only the last note differs, so the comparison has to reach into the list of notes.
    UpdateInfo noted = offer();
    noted.notes.back() = "More fixes";
    EXPECT_NE(UpdateState::available(offer()), UpdateState::available(noted));
    // Only the reason is set and isSupported stays true, so the reason must be compared in its own
    // right.
    UpdateInfo unsupported = offer();
    unsupported.unsupportedReason = "Needs macOS 13.0 or later.";
    EXPECT_NE(UpdateState::available(offer()), UpdateState::available(unsupported));
    EXPECT_EQ(UpdateState::downloading(0.5), UpdateState::downloading(0.5));
    EXPECT_NE(UpdateState::downloading(0.5), UpdateState::downloading(0.25));
    // The same text in two different cases is still two different states.
    EXPECT_NE(UpdateState::failed("a"), UpdateState::needsManualInstall("a"));
    EXPECT_NE(UpdateState::failed("a"), UpdateState::failed("b"));
    EXPECT_NE(UpdateState::checking(), UpdateState::upToDate());
}

TEST(UpdateStateHolder, OnlyRealChangesCallTheCallback)
{
    RecordingHolder holder;
    std::vector<UpdateState> seen;
    holder.setOnChange([&](const UpdateState &state) { seen.push_back(state); });

    // The holder is already idle, so this makes no call. Of the two equal available states that
    // follow, only the first does, which leaves one entry.
    holder.setState(UpdateState::idle());
    holder.setState(UpdateState::available(offer()));
    holder.setState(UpdateState::available(offer()));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.back(), UpdateState::available(offer()));

    const UpdateFailure failure{"The update couldn't be downloaded. Please try again later.", true};
    // Setting the failure calls back, and so does changing only its flag, and so does clearing it.
    // The two repeats do not, so the count goes from 1 to 4.
    holder.setFailure(failure);
    holder.setFailure(failure);
    holder.setFailure(UpdateFailure{failure.message, false});
    holder.setFailure(std::nullopt);
    holder.setFailure(std::nullopt);
    ASSERT_EQ(seen.size(), 4u);
    // Starts at 1 because entry 0 came from setState. The callback receives the unchanged state,
    // so a listener has to ask the holder for the failure itself.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], UpdateState::available(offer())) << "failure changes pass the state";
    EXPECT_FALSE(holder.failure().has_value());
}

TEST(UpdateStateHolder, HasUpdateOnlyWhileAvailableOrNeedingAManualInstall)
{
    RecordingHolder holder;
    const std::vector<std::pair<UpdateState, bool>> rows = {
        {UpdateState::idle(), false},           {UpdateState::checking(), false},
        {UpdateState::upToDate(), false},       {UpdateState::available(offer()), true},
        {UpdateState::downloading(0.3), false}, {UpdateState::installing(), false},
        {UpdateState::failed("x"), false},      {UpdateState::needsManualInstall("y"), true},
    };
    // One holder goes through all the rows in turn, so hasUpdate must also fall back to false when
    // an available offer starts downloading.
    for (const auto &[state, expected] : rows) {
        holder.setState(state);
        EXPECT_EQ(holder.hasUpdate(), expected) << static_cast<int>(state.kind());
    }
}

} // namespace
} // namespace devev
