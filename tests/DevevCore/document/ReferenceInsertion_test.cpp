/*
 * Checks the edit that puts a reference to a clicked line, such as "line1", into a sheet's text.
 * Two tables of cases feed one parameterized test, which compares the replaced range, the
 * replacement and the selection afterwards with the expected edit. With the caret below the
 * clicked line the reference goes in at the caret; with the caret on that line or above it, the
 * reference goes on the line below the clicked one. The last test applies two edits to a text and
 * reads the whole result.
 */
#include "document/ReferenceInsertion.h"

#include <gtest/gtest.h>
#include <string>

namespace devev {

namespace ReferenceInsertion {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// the type it prints; in the anonymous namespace below, a failed comparison would not pick it up.
void PrintTo(const Range &range, std::ostream *os)
{
    *os << "(" << range.location << ", " << range.length << ")";
}
} // namespace ReferenceInsertion

namespace {

using ReferenceInsertion::Edit;
using ReferenceInsertion::Range;

struct EditCase
{
    const char *name;
    std::u16string text;
    // Location and length in UTF-16 units. It may reach past the end of the text, as {3, 100} does
    // in a text of 4 units.
    Range selection;
    // Counted from 0, while the written name counts from 1: 11 gives "line12". A number past the
    // last line stands for the last line, so 7 in a sheet of two lines gives "line2".
    std::size_t clickedLine;
    // Filled in the order range, replacement, selection afterwards. A range of length 0 is a pure
    // insertion.
    Edit expected;
};

void PrintTo(const EditCase &c, std::ostream *os)
{
    *os << c.name;
}

// Works on a copy, so one text can serve several edits. The edit must start within the text or at
// its end: std::u16string::replace throws std::out_of_range for a start beyond it, but cuts a
// length that is too long.
std::u16string applied(const std::u16string &text, const Edit &edit)
{
    std::u16string result = text;
    result.replace(edit.range.location, edit.range.length, edit.replacement);
    return result;
}

class ReferenceEdit : public ::testing::TestWithParam<EditCase>
{ };

TEST_P(ReferenceEdit, PlacesTheReference)
{
    const auto &c = GetParam();
    const Edit edit = ReferenceInsertion::edit(c.text, c.selection, c.clickedLine);
    EXPECT_EQ(edit.range, c.expected.range);
    // Narrowed to char so that a failure prints readable text. This loses nothing while the
    // replacements are ASCII, as those in the tables are; a unit past a byte would be cut down
    // before the comparison.
    EXPECT_EQ(std::string(edit.replacement.begin(), edit.replacement.end()),
              std::string(c.expected.replacement.begin(), c.expected.replacement.end()));
    // The caret does not simply move by the length of the replacement: " line1 " has 7 units, yet
    // a caret at 4 goes to 10, before the trailing space. A selection around the edit grows
    // instead, from {0, 10} to {0, 16} for the 6 units of "\nline1".
    EXPECT_EQ(edit.selectionAfter, c.expected.selectionAfter);
}

// The caret on a line below the clicked one: the reference goes in at the caret.
INSTANTIATE_TEST_SUITE_P(
    AtTheCaret, ReferenceEdit,
    ::testing::Values(
        EditCase{"after an operator", u"x\ny = 2*", {8, 0}, 0, {{8, 0}, u" line1", {14, 0}}},
        EditCase{
            "after an opening parenthesis", u"x\nsum(", {6, 0}, 0, {{6, 0}, u"line1", {11, 0}}},
        EditCase{
            "before a closing parenthesis", u"x\nsum()", {6, 0}, 0, {{6, 0}, u"line1", {11, 0}}},
        EditCase{"inside a word: spaced on both sides, caret before the trailing space",
                 u"x\nabcd",
                 {4, 0},
                 0,
                 {{4, 0}, u" line1 ", {10, 0}}},
        EditCase{"after a space", u"x\nab cd", {5, 0}, 0, {{5, 0}, u"line1 ", {10, 0}}},
        EditCase{"after a tab", u"x\n\tcd", {3, 0}, 0, {{3, 0}, u"line1 ", {8, 0}}},
        EditCase{"before a space", u"x\nab cd", {4, 0}, 0, {{4, 0}, u" line1", {10, 0}}},
        EditCase{"at the start of a line", u"x\nab", {2, 0}, 0, {{2, 0}, u"line1 ", {7, 0}}},
        EditCase{"at the end of a line that has one below",
                 u"x\nab\ncd",
                 {4, 0},
                 0,
                 {{4, 0}, u" line1", {10, 0}}},
        EditCase{"on an empty line", u"x\n\ny", {2, 0}, 0, {{2, 0}, u"line1", {7, 0}}},
        EditCase{"two-digit line numbers",
                 u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
                 {27, 0},
                 11,
                 {{27, 0}, u"line12", {33, 0}}},
        EditCase{"a selection keeps its place and the reference goes at its end",
                 u"x\nab cd",
                 {2, 2},
                 0,
                 {{4, 0}, u" line1", {2, 2}}},
        EditCase{"a selection past the end is cut before the caret line is found",
                 u"x\nab",
                 {3, 100},
                 0,
                 {{4, 0}, u" line1", {3, 100}}},
        EditCase{
            "positions count UTF-16 units", u"😀\nx😀", {6, 0}, 0, {{6, 0}, u" line1", {12, 0}}}));

// The caret on the clicked line or above it: the reference goes on the line below the clicked one.
INSTANTIATE_TEST_SUITE_P(
    BelowTheClickedLine, ReferenceEdit,
    ::testing::Values(
        EditCase{"into an empty next line", u"a\n\nc", {0, 0}, 0, {{2, 0}, u"line1", {0, 0}}},
        EditCase{"a new line pushed in", u"a\nb", {0, 0}, 0, {{1, 0}, u"\nline1", {0, 0}}},
        EditCase{"a new last line", u"a", {0, 0}, 0, {{1, 0}, u"\nline1", {0, 0}}},
        EditCase{"an empty sheet", u"", {0, 0}, 0, {{0, 0}, u"\nline1", {0, 0}}},
        EditCase{"a next line of spaces and tabs is replaced whole",
                 u"a\n \t \nc",
                 {0, 0},
                 0,
                 {{2, 3}, u"line1", {0, 0}}},
        EditCase{"other space separators count as spaces",
                 u"a\n\u00A0\u3000\u2003",
                 {1, 0},
                 0,
                 {{2, 3}, u"line1", {1, 0}}},
        EditCase{"a next line with any other character stays",
                 u"a\n x\n",
                 {0, 0},
                 0,
                 {{1, 0}, u"\nline1", {0, 0}}},
        EditCase{"a zero-width character is not a space",
                 u"a\n\u200B",
                 {0, 0},
                 0,
                 {{1, 0}, u"\nline1", {0, 0}}},
        EditCase{"the caret on the clicked line itself",
                 u"x\ny = 2*\nz",
                 {8, 0},
                 1,
                 {{8, 0}, u"\nline2", {8, 0}}},
        EditCase{"the caret at the end of the clicked last line",
                 u"a\nb",
                 {3, 0},
                 1,
                 {{3, 0}, u"\nline2", {3, 0}}},
        EditCase{"the caret above the clicked line",
                 u"a\nb\nc",
                 {0, 0},
                 1,
                 {{3, 0}, u"\nline2", {0, 0}}},
        EditCase{"a selection ending at the edit stays",
                 u"ab\nc",
                 {0, 2},
                 0,
                 {{2, 0}, u"\nline1", {0, 2}}},
        EditCase{"a selection containing the edit grows",
                 u"abc",
                 {0, 10},
                 0,
                 {{3, 0}, u"\nline1", {0, 16}}},
        EditCase{"a selection wholly after the edit moves",
                 u"abc",
                 {10, 0},
                 0,
                 {{3, 0}, u"\nline1", {16, 0}}},
        EditCase{"a line past the last is the last line",
                 u"a\nb",
                 {0, 0},
                 7,
                 {{3, 0}, u"\nline2", {0, 0}}}));

TEST(ReferenceInsertion, TheAppliedEditReadsAsASheet)
{
    // The first line has 10 units and its line feed is at 10, so "tax = " takes 11 to 16 and
    // position 17 is the end of the second line.
    const std::u16string text = u"price = 20\ntax = \nTotal";
    // caret after "tax = ", clicking the first answer
    const Edit atCaret = ReferenceInsertion::edit(text, {17, 0}, 0);
    // A space already stands before the caret and the line ends after it, so the reference gets no
    // space of its own: 5 units move the caret from 17 to 22.
    EXPECT_EQ(applied(text, atCaret), u"price = 20\ntax = line1\nTotal");
    EXPECT_EQ(atCaret.selectionAfter, (Range{22, 0}));

    // The same place in the text, reached the other way: the caret at 0 is above the clicked line,
    // so the reference follows the end of that line. "Total" is not blank and is pushed down
    // rather than replaced.
    const Edit below = ReferenceInsertion::edit(text, {0, 0}, 1);
    EXPECT_EQ(applied(text, below), u"price = 20\ntax = \nline2\nTotal");
}

} // namespace
} // namespace devev
