/*
 * Checks both ways of making a failure with fail: from a bare error value, for an Expected with
 * its own enum, and from a message with flags or a ready CalcError, for a Calc.
 */
#include "support/CalcError.h"
#include "support/Expected.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

namespace devev {
namespace {

enum class DiskError { full, gone };

Expected<int, DiskError> freeBlocks(int blocks)
{
    if (blocks < 0)
        return fail(DiskError::gone);
    if (blocks == 0)
        return fail(DiskError::full);
    return blocks;
}

TEST(Expected, FailIsTheFailureOfAnyErrorType)
{
    const std::pair<int, std::optional<DiskError>> cases[]
        = {{12, std::nullopt}, {0, DiskError::full}, {-1, DiskError::gone}};
    for (const auto &[blocks, error] : cases) {
        SCOPED_TRACE(blocks);
        const auto result = freeBlocks(blocks);
        // The optional is tested for being set, not for its value, so DiskError::full, which is 0,
        // still counts as an error. Stopping here keeps error() and * from reading the side that
        // isn't held.
        ASSERT_EQ(result.hasValue(), !error);
        if (error)
            EXPECT_EQ(result.error(), *error);
        else
            EXPECT_EQ(*result, blocks);
    }
}

TEST(Expected, FailWithTextIsACalculationsFailure)
{
    const Calc<double> quiet = fail("Missing ')'", true);
    ASSERT_FALSE(quiet);
    EXPECT_EQ(quiet.error().message, "Missing ')'");
    EXPECT_TRUE(quiet.error().incomplete);
    EXPECT_FALSE(quiet.error().isDimension);

    const CalcError mismatch("Can't add length and time", false, true);
    const Calc<double> passedOn = fail(mismatch);
    ASSERT_FALSE(passedOn);
    EXPECT_EQ(passedOn.error(), mismatch);
}

} // namespace
} // namespace devev
