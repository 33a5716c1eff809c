#pragma once

// The table style of the line tests: whole lines evaluated alone in the fixed test context
// (2024-06-05 10:00 UTC, a Wednesday; en_US) with a fiat table and crypto prices.

#include "Describe.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace devev::testing {

struct LineCase
{
    const char *line;
    const char *expected;
};

class LineTable : public ::testing::Test
{
protected:
    LineTable()
    {
        sheet.ctx.rates = makeRates();
        sheet.ctx.crypto = makeCrypto();
    }

    void check(std::initializer_list<LineCase> cases)
    {
        for (const auto &c : cases)
            EXPECT_EQ(describe(sheet.line(c.line)), c.expected) << "line: " << c.line;
    }

    TestSheet sheet;
};

} // namespace devev::testing
