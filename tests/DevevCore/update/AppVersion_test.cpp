/*
 * Checks the text shown for an offered and a running version, and whether a system meets an
 * update's minimum version.
 */
#include "update/AppVersion.h"

#include <gtest/gtest.h>

using namespace devev;

TEST(AppVersion, Labels)
{
    const UpdateInfo offer("2.1", 42, {}, "13.0");
    // The build number is added when the offer and the running application share a version text
    // and would look alike.
    EXPECT_EQ(AppVersion::label(offer, "2.1"), "2.1 (build 42)");
    EXPECT_EQ(AppVersion::label(offer, "2.0"), "2.1");
    EXPECT_EQ(AppVersion::runningLabel(&offer, "2.1", 41), "2.1 (build 41)");
    EXPECT_EQ(AppVersion::runningLabel(&offer, "2.0", 41), "2.0");
    EXPECT_EQ(AppVersion::runningLabel(nullptr, "2.1", 41), "2.1");
}

TEST(AppVersion, Supports)
{
    struct Row
    {
        const char *minimum;
        OsVersion os;
        bool supported;
    };
    // Empty parts drop out, so 13..1 means 13.1 and fails on 13.0.9; a minimum that cannot be
    // read, such as 14.x, blocks nothing.
    const Row rows[] = {
        {"13", {13, 0, 0}, true},        {"13.1", {13, 0, 5}, false},
        {"13.0.1", {13, 0, 1}, true},    {"13.0.0.9", {13, 0, 0}, true},
        {"14.x", {13, 0, 0}, true},      {"", {13, 0, 0}, true},
        {"13..1", {13, 0, 9}, false},    {"13..1", {13, 1, 0}, true},
        {" 14 .\t1", {14, 0, 0}, false}, {"12.9", {13, 0, 0}, true},
        {"+14", {13, 9, 9}, false},      {"99999999999999999999", {13, 0, 0}, true},
    };
    for (const auto &row : rows)
        EXPECT_EQ(AppVersion::supports(row.minimum, row.os), row.supported) << row.minimum;
}
