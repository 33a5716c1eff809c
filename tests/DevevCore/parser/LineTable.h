#pragma once

// The table style of the line tests: whole lines evaluated alone in the fixed test context
// (2024-06-05 10:00 UTC, a Wednesday; en_US) with a fiat table and crypto prices.

#include "Describe.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <span>
#include <string>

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

    // A line that looks like a phrase but is none must read exactly as if no phrase had been
    // tried: as the same line with its first letter made neutral ("xalf of", not "half of").
    void expectSameAsUntried(std::initializer_list<const char *> lines)
    {
        expectSameAsUntried(std::span<const char *const>(lines.begin(), lines.size()));
    }
    void expectSameAsUntried(std::span<const char *const> lines)
    {
        for (const char *line : lines) {
            std::string neutral = line;
            neutral[0] = 'x';
            const LineResult tried = sheet.line(line);
            const LineResult untried = sheet.line(neutral);
            EXPECT_EQ(describe(tried), describe(untried)) << line;
            EXPECT_EQ(tried.highlights, untried.highlights) << line;
        }
    }

    TestSheet sheet;
};

} // namespace devev::testing
