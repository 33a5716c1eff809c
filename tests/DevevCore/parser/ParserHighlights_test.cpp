/*
 * Checks the ranges and roles the parser reports for coloring a line. Most cases go through a
 * sheet and compare a compact text, role@start+length, where positions count UTF-16 units. Two
 * tests instead lex the text, build a LineEnv and run a LineParser themselves, because they vary
 * the offset added to the ranges. There the parse must come first, and the highlights are then
 * asked of the same parser.
 */
#include "Describe.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

TEST(ParserHighlights, RolesOfWholeLines)
{
    TestSheet sheet;
    // The dollar-to-euro case needs exchange rates, so they are set before a line is read.
    sheet.ctx.rates = makeRates();
    // Roles follow the meaning found by the parse: the slash in 1 1/2 is part of a number, but in
    // km/h it is an operator. Tokens of a bracketed remark become comments one by one. A quoted
    // note is listed after the other ranges although it stands earlier, so the list is not sorted
    // by position.
    const std::pair<const char *, const char *> cases[] = {
        {"$30 to EUR", "unit@0+1 number@1+2 op@4+2 unit@7+3"},
        {"5 ft 3 in", "number@0+1 unit@2+2 number@5+1 unit@7+2"},
        {"1 1/2 kg", "number@0+1 number@2+1 number@3+1 number@4+1 unit@6+2"},
        {"100 km/h", "number@0+3 unit@4+2 op@6+1 unit@7+1"},
        {"Rent 1200 // monthly", "text@0+4 number@5+4 comment@10+10"},
        {"5 apples + 3", "number@0+1 text@2+6 op@9+1 number@11+1"},
        {"12 (for two people)",
         "number@0+2 comment@3+1 comment@4+3 comment@8+3 comment@12+6 comment@18+1"},
        {"2 \"note\" + 3", "number@0+1 op@9+1 number@11+1 comment@2+6"},
        {"June 4 at 3pm", "number@0+4 number@5+1 keyword@7+2 number@10+3"},
        {"3 days ago", "number@0+1 unit@2+4 keyword@7+3"},
        {"10 divided", "number@0+2 op@3+7"},
        {"an hour", "keyword@0+2 unit@3+4"},
        {"pi * 2", "keyword@0+2 op@3+1 number@5+1"},
        {"(2 + 3) kg", "op@0+1 number@1+1 op@3+1 number@5+1 op@6+1 unit@8+2"},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(roles(sheet.line(line)), expected) << line;
}

TEST(ParserHighlights, ReferencesAndVariables)
{
    TestSheet sheet;
    // Both lines are evaluated together because the second refers to the first twice, by line
    // number and by variable.
    auto results = sheet.evaluate({"x = 4", "line1 + x"});
    EXPECT_EQ(roles(results[1]), "ref@0+5 op@6+1 variable@8+1");
}

TEST(ParserHighlights, RangesMoveByTheOffsetAndSkipEmptyTokens)
{
    TestSheet sheet;
    const auto text = text::toUtf16("5 + 3");
    auto tokens = Lexer::lex(text, true);
    // The values are matched to LineEnv by position, so their order matters.
    LineEnv env{sheet.ctx, LineEnv::noVariables(),   std::nullopt, 1,   {}, 1,
                false,     LineEnv::noCustomUnits(), std::nullopt, text};
    // The environment is moved into the parser and must not be used after this.
    LineParser parser(tokens, std::move(env));
    ASSERT_TRUE(parser.parseLine());
    const auto highlights = parser.highlights(100);
    ASSERT_EQ(highlights.size(), 3u) << "the end token has no highlight";
    // Positions within the line are shifted by the given 100: the 5 stands at 0 and the 3 at 4,
    // giving 100 and 104.
    EXPECT_EQ(highlights[0], (Highlight{{100, 1}, Role::number}));
    EXPECT_EQ(highlights[2], (Highlight{{104, 1}, Role::number}));
}

// A line's highlights added to a list, as the sheet keeps them: a few go in at once, more one at a
// time into room made first; either way the list reads as the parser's own highlights after the
// ones it held.
TEST(ParserHighlights, AddedToAListReadAsTheParsersOwn)
{
    TestSheet sheet;
    // The lines run from a single highlight to more than a dozen, so both ways of adding are
    // exercised.
    const char *lines[] = {"5",
                           "5 + 3",
                           "5 ft 3 in",
                           "1 1/2 kg",
                           "(2 + 3) kg",
                           "2 \"note\" + 3",
                           "(1 + 2) * (3 + 4) kg to g"};
    // Starting lists range from empty to five entries, so the append also meets lists that already
    // hold something.
    const std::vector<std::vector<Highlight>> held = {
        {},
        {Highlight{{0, 4}, Role::label}},
        {Highlight{{0, 1}, Role::number}, Highlight{{2, 1}, Role::op}},
        std::vector<Highlight>(5, Highlight{{1 << 20, 3}, Role::comment}),
    };
    for (const char *line : lines) {
        const auto text = text::toUtf16(line);
        auto tokens = Lexer::lex(text, true);
        LineEnv env{sheet.ctx, LineEnv::noVariables(),   std::nullopt, 1,   {}, 1,
                    false,     LineEnv::noCustomUnits(), std::nullopt, text};
        LineParser parser(tokens, std::move(env));
        // One parse serves the whole set of offsets and starting lists below, so appending must
        // leave the parser's own highlights intact.
        ASSERT_TRUE(parser.parseLine()) << line;
        for (const std::int64_t offset :
             {std::int64_t{0}, std::int64_t{7}, std::int64_t{1} << 20}) {
            for (const std::vector<Highlight> &before : held) {
                // A fresh list for each combination keeps earlier appends out of the comparison.
                HighlightList list;
                list.append(before);
                parser.appendHighlights(offset, list);
                std::vector<Highlight> expected = before;
                const std::vector<Highlight> own = parser.highlights(offset);
                expected.insert(expected.end(), own.begin(), own.end());
                EXPECT_EQ(list, expected) << line << " at " << offset << " after " << before.size();
            }
        }
    }
}

// The emoji lies outside the basic plane and takes a surrogate pair, so the 5 starts at 2 + 1 = 3.
// Counting code points would give 2, and UTF-8 bytes 5.
TEST(ParserHighlights, EmojiShiftsLaterRangesByTwoUnits)
{
    TestSheet sheet;
    EXPECT_EQ(roles(sheet.line("😀 5 kg")), "text@0+2 number@3+1 unit@5+2");
}

} // namespace
} // namespace devev::testing
