#pragma once

// The fixture of the phrase tests: whole lines evaluated alone in the fixed test context
// (2024-06-05 10:00 UTC, a Wednesday; en_US) with a fiat table and crypto prices, and the syntax
// roles a line was given.

#include "Describe.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace devev::testing {

struct PhraseCase
{
    const char *line;
    const char *expected;
};

inline std::string roleName(Role role)
{
    switch (role) {
    case Role::number:
        return "number";
    case Role::op:
        return "op";
    case Role::unit:
        return "unit";
    case Role::ref:
        return "ref";
    case Role::keyword:
        return "keyword";
    case Role::variable:
        return "variable";
    case Role::text:
        return "text";
    case Role::comment:
        return "comment";
    case Role::label:
        return "label";
    }
    return "?";
}

// The role of every highlighted token in order, without the ranges: "unit keyword".
inline std::string roleSequence(const LineResult &result)
{
    std::string text;
    for (const auto &h : result.highlights)
        text += (text.empty() ? "" : " ") + roleName(h.role);
    return text;
}

class PhraseLines : public ::testing::Test
{
protected:
    PhraseLines()
    {
        sheet.ctx.rates = makeRates();
        sheet.ctx.crypto = makeCrypto();
    }

    void check(std::initializer_list<PhraseCase> cases)
    {
        for (const auto &c : cases)
            EXPECT_EQ(describe(sheet.line(c.line)), c.expected) << "line: " << c.line;
    }

    TestSheet sheet;
};

} // namespace devev::testing
