/*
 * Covers lines that open with "if", which are either a rule of three ("if A is B, what is C") or a
 * conditional with "then" and an optional "else". Tables of single lines go through check(), while
 * two helpers turn a line's recorded assignments and its highlights into strings that can be
 * compared. The last test evaluates several lines together to show how a conditional assignment
 * carries on to later lines.
 */
#include "LineTable.h"

namespace devev::testing {
namespace {

class ParserStatements : public LineTable
{
protected:
    // What the line records for the sheet, "name = value; …".
    std::string assignmentsOf(const std::string &line)
    {
        std::string record;
        for (const auto &[name, value] : sheet.line(line).assignments)
            record += (record.empty() ? "" : "; ") + name + " = " + describe(value);
        return record;
    }

    // "word:role" for every highlighted stretch of the line.
    std::string rolesOf(const std::string &line)
    {
        // Highlight ranges count UTF-16 units, so the text is cut in that form and each piece
        // converted back. Cutting the UTF-8 bytes would shift every piece after a letter such as
        // "é".
        const std::u16string text = text::toUtf16(line);
        std::string described;
        for (const auto &h : sheet.line(line).highlights) {
            const auto piece = text.substr(static_cast<std::size_t>(h.range.location),
                                           static_cast<std::size_t>(h.range.length));
            described += (described.empty() ? "" : " ") + text::toUtf8(piece) + ":"
                         + std::to_string(static_cast<int>(h.role));
        }
        return described;
    }
};

// The answer is C × A / B: $20 × 3 kg / $12 = 5 kg, in the unit of A. Keywords match in any case.
TEST_F(ParserStatements, RuleOfThree)
{
    check({
        {"If 3 kg is $12, what is $20", "5 kg"},
        {"IF 3 kg IS $12, WHAT IS $20", "5 kg"},
        {"if 4 is 8, what is 2", "1"},
        {"if $12 is 3 kg, what is 2 lb", "8 USD"},
        // B of zero is no rule of three; read as a condition, 4 is no true/false value.
        {"if 4 is 0, what is 2", "error: 'if' needs a true/false condition"},
        {"if today is 8, what is 2", "error: 'if' needs a true/false condition"},
    });
}

// A false condition without "else" is no error, the line just has no value. "total" and "line5"
// are not taken as names to assign to, so those branches are read as expressions and fail.
TEST_F(ParserStatements, Conditionals)
{
    check({
        {"if 2 > 1 then 10 else 20", "10"},
        {"if 2 < 1 then 10 else 20", "20"},
        {"If 2 < 1 Then 10 Else 20", "20"},
        {"if 2 < 1 then 10", "no value"},
        {"if 2 > 1 then 10", "10"},
        {"if 2 > 1 and 3 > 2 then 5 km to m else 0", "5000 m"},
        {"if 5 then 1", "error: 'if' needs a true/false condition"},
        {"if 2 > 1 10", "error: Expected 'then'"},
        {"if 2 > 1", "error: Expected 'then' (incomplete)"},
        {"if", "no value"},
        // Both branches are evaluated; the failure of either is the line's.
        {"if 2 > 1 then 10 else 1/0", "error: Division by zero"},
        {"if 2 < 1 then 1/0 else 10", "error: Division by zero"},
        {"if 2 > 1 then 10 else", "error: Expected a value (incomplete)"},
        {"if 2 > 1 then total = 5", "error: Unexpected '='"},
        {"if 2 > 1 then line5 = 3", "error: There is no line 5"},
    });
}

TEST_F(ParserStatements, OnlyTheTakenBranchAssigns)
{
    EXPECT_EQ(assignmentsOf("if 2 > 1 then a = 5 else a = 7"), "a = 5");
    EXPECT_EQ(assignmentsOf("if 2 < 1 then a = 5 else a = 7"), "a = 7");
    // With no "else" there is nothing to record when the condition is false.
    EXPECT_EQ(assignmentsOf("if 2 < 1 then a = 5"), "");
    EXPECT_EQ(assignmentsOf("if 2 > 1 then hourly rate = $60"), "hourly rate = 60 USD");
    EXPECT_EQ(assignmentsOf("if 2 > 1 then _x = 1"), "_x = 1");
    EXPECT_EQ(assignmentsOf("if 2 > 1 then école = 1"), "école = 1");
    EXPECT_EQ(assignmentsOf("if 2 > 1 then 2x = 1"), "") << "a name starts with a letter";
    EXPECT_EQ(assignmentsOf("If 3 kg is $12, what is $20"), "");

    // Both sides are coloured: the names as variables, "=" as an operator.
    const auto variable = std::to_string(static_cast<int>(Role::variable));
    // The role numbers are taken from the enum, so renumbering it does not break the comparison.
    const auto op = std::to_string(static_cast<int>(Role::op));
    const std::string roles = rolesOf("if 2 > 1 then a = 5 else a = 7");
    // The value after "=" tells the two branches apart, as both assign to "a". The second search
    // finds the branch that was not taken.
    EXPECT_NE(roles.find("a:" + variable + " =:" + op + " 5"), std::string::npos) << roles;
    EXPECT_NE(roles.find("a:" + variable + " =:" + op + " 7"), std::string::npos) << roles;
}

TEST_F(ParserStatements, AssignmentsReachTheSheetAndTheRestOfTheLine)
{
    const auto &results = sheet.evaluate({
        "hours = 45",
        "if hours > 40 then overtime = hours - 40 else overtime = 0",
        "overtime * 2",
        // The else-branch is still read, and sees the value the taken branch assigned.
        "if 1 > 0 then fresh = 5 else fresh * 2",
        "if 1 < 0 then other = 5 else other * 2",
    });
    // 45 > 40 holds, so overtime is 45 − 40 = 5, and the next line doubles it to 10.
    EXPECT_EQ(describe(results[1]), "5");
    EXPECT_EQ(describe(results[2]), "10");
    EXPECT_EQ(describe(results[3]), "5");
    // The condition is false, so "other = 5" is never recorded. The else-branch then finds no such
    // name, unlike "fresh" on the line before.
    EXPECT_EQ(describe(results[4]), "error: Unknown name 'other'");
}

} // namespace
} // namespace devev::testing
