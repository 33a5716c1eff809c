/*
 * Lexes short UTF-16 texts and compares the resulting tokens with tables of expected ones. Small
 * builders make an expected token per kind, at() optionally pins it to a place, and a Case joins
 * the text, the expected list and the date order. expectAll passes each Case to expectLexes, which
 * calls Lexer::lex, supplies the closing eof where the case leaves it out, and compares token by
 * token. describe() renders tokens for the failure messages only and decides no result. The cases
 * share no state, so their order is free.
 */
#include "parser/Lexer.h"
#include "support/NumberText.h"
#include "support/Text.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace devev {
namespace {

using Kind = Token::Kind;

// An expected token: its kind and payload, and, when `placed`, its range and space flag too.
struct Expect
{
    // Holds only the payload its builder sets; the other fields keep the defaults of Token.
    Token token;
    // While this is false, the range and space flag in `token` are mere defaults and are not
    // compared.
    bool placed = false;
};

// Leaves everything but the kind at its default, so each builder adds just the payload that its
// kind carries.
Token make(Kind kind)
{
    Token token;
    token.kind = kind;
    return token;
}

// The value is compared as a double, so different spellings meet in one expectation: "3.5e3" and
// "3500" are both num(3500).
Expect num(double value)
{
    Token token = make(Kind::number);
    token.number = value;
    return {token};
}

Expect withText(Kind kind, std::string text)
{
    Token token = make(kind);
    token.text = std::move(text);
    return {token};
}

Expect word(std::string text)
{
    return withText(Kind::word, std::move(text));
}

// Takes the normalised spelling, not the source text: "×" is expected as "*", "**" as "^" and "≠"
// as "!=".
Expect sym(std::string text)
{
    return withText(Kind::sym, std::move(text));
}

// Takes the code rather than the sign, as "USD" for "$".
Expect currency(std::string code)
{
    return withText(Kind::currency, std::move(code));
}

// Takes the run as it stands in the text, including a tab or no-break space caught inside it.
Expect other(std::string text)
{
    return withText(Kind::other, std::move(text));
}

// The order is year, month, day whatever the text's order was. The fields are not range-checked,
// so a month of 13 is a legitimate expectation.
Expect date(std::int64_t year, std::int64_t month, std::int64_t day)
{
    Token token = make(Kind::date);
    token.dateTime.year = year;
    token.dateTime.month = month;
    token.dateTime.day = day;
    return {token};
}

// An offset of nullopt means that none was written, which differs from 0, the offset that "Z"
// gives. Components hold whole seconds, so a written fraction has no place in the expectation.
Expect iso(DateTimeComponents components, std::optional<std::int64_t> offset)
{
    Token token = make(Kind::isoDateTime);
    token.dateTime = components;
    token.offsetSeconds = offset;
    return {token};
}

// Seconds count from midnight: 10:30pm is 22 * 3600 + 30 * 60 = 81000. An invalid time still
// carries its computed seconds, as 25:00 carries 90000.
Expect clock(std::int64_t seconds, bool valid, bool meridiem)
{
    Token token = make(Kind::clock);
    token.clockSeconds = seconds;
    token.valid = valid;
    token.meridiem = meridiem;
    return {token};
}

// The seconds go into `number`, as for a plain number, and not into clockSeconds.
Expect hms(double seconds)
{
    Token token = make(Kind::hms);
    token.number = seconds;
    return {token};
}

// Sets no text; cases that care how far the comment reaches wrap this in at().
Expect comment()
{
    return {make(Kind::comment)};
}

Expect quoted()
{
    return {make(Kind::quoted)};
}

Expect eof()
{
    return {make(Kind::eof)};
}

// Location and length count UTF-16 units. The expectation is taken by value, so the builder's
// result is changed and handed back as a copy. A token at the very start of the text expects
// spaceBefore to be true.
Expect at(Expect expect, std::int64_t location, std::int64_t length, bool spaceBefore)
{
    expect.token.range = {location, length};
    expect.token.spaceBefore = spaceBefore;
    expect.placed = true;
    return expect;
}

// These names stand in for bare true and false in the clock() calls, whose two flags would
// otherwise be easy to swap.
constexpr bool valid = true;
constexpr bool invalid = false;
constexpr bool withMeridiem = true;
constexpr bool noMeridiem = false;

// The text reads like `number 5 @1+1 space`: kind, payload, location plus length, then the space
// flag.
std::string describe(const Token &token)
{
    // Indexed by the numeric value of the kind, so the names must stay in the order of
    // Token::Kind. A kind added there needs its name at the same position, or later kinds print
    // wrongly and the last one reads past the array.
    static const char *const names[]
        = {"number", "word",  "sym",     "currency", "date",     "isoDateTime", "clock",
           "hms",    "other", "comment", "quoted",   "injected", "eof"};
    std::string out = names[static_cast<int>(token.kind)];
    switch (token.kind) {
    case Kind::number:
    case Kind::hms:
        out += " " + numbertext::shortest(token.number);
        break;
    case Kind::word:
    case Kind::sym:
    case Kind::currency:
    case Kind::other:
        out += " \"" + token.text + "\"";
        break;
    case Kind::date:
    // The braces give the reference `d` its own scope; without them the later labels would jump
    // over its initialisation, which C++ rejects.
    case Kind::isoDateTime: {
        const DateTimeComponents &d = token.dateTime;
        out += " " + std::to_string(d.year) + "-" + std::to_string(d.month) + "-"
               + std::to_string(d.day);
        // Both date kinds share the day part, but only this one has a time. "none" keeps a missing
        // offset apart from an offset of 0.
        if (token.kind == Kind::isoDateTime) {
            out += " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":"
                   + std::to_string(d.second) + " offset "
                   + (token.offsetSeconds ? std::to_string(*token.offsetSeconds) : "none");
        }
        break;
    }
    case Kind::clock:
        out += " " + std::to_string(token.clockSeconds) + (token.valid ? " valid" : " invalid")
               + (token.meridiem ? " meridiem" : "");
        break;
    // The remaining kinds have no payload to show, so their name and place must do.
    default:
        break;
    }
    out += " @" + std::to_string(token.range.location) + "+" + std::to_string(token.range.length)
           + (token.spaceBefore ? " space" : "");
    return out;
}

std::string describe(const std::vector<Token> &tokens)
{
    std::string out;
    for (const Token &token : tokens)
        out += "  " + describe(token) + "\n";
    return out;
}

struct Case
{
    // Kept in UTF-16 because token ranges index its code units.
    std::u16string text;
    std::vector<Expect> tokens; // without the final eof unless the case places it
    // Matters for dates with slashes: 4/6/2024 is April 6 when true and June 4 when false.
    bool monthFirst = true;
};

// Checks the kinds and payloads of every token, the placement of the placed ones, and that the
// list ends with exactly one eof at the end of the text.
void expectLexes(const Case &c)
{
    const std::vector<Token> actual = Lexer::lex(c.text, c.monthFirst);
    // Copied because the case is const and the closing eof may have to be added.
    std::vector<Expect> expected = c.tokens;
    // The emptiness test must come first, since back() on an empty vector is undefined. A case
    // that ends in its own eof, usually to place it, gets no second one.
    if (expected.empty() || expected.back().token.kind != Kind::eof)
        expected.push_back(eof());
    // The trace lasts until the function returns, so every failure below shows the text, the date
    // order and the full token list. It is built for passing cases too.
    SCOPED_TRACE(text::toUtf8(c.text) + (c.monthFirst ? " (month first)" : " (day first)")
                 + "\nactual:\n" + describe(actual));
    // Stops this case on a mismatch, because the loop indexes both lists with one counter. As the
    // expected list has at least its eof, passing also proves that actual.back() below is valid.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("token " + std::to_string(i));
        // sameKind covers kind and payload. It has to ignore range and space flag, or every
        // expectation without a place would fail on its defaults.
        EXPECT_TRUE(actual[i].sameKind(expected[i].token))
            << "expected " << describe(expected[i].token);
        if (expected[i].placed) {
            EXPECT_EQ(actual[i].range, expected[i].token.range);
            EXPECT_EQ(actual[i].spaceBefore, expected[i].token.spaceBefore);
        }
    }
    // Holds for an unplaced eof as well. Trailing spaces belong to no token, yet the eof lies
    // after them: for "5 " it is at 2.
    EXPECT_EQ(actual.back().range.location, static_cast<std::int64_t>(c.text.size()));
    EXPECT_EQ(actual.back().range.length, 0);
}

// A fatal assertion leaves only expectLexes, so the cases after a failed one still run.
void expectAll(const std::vector<Case> &cases)
{
    for (const Case &c : cases)
        expectLexes(c);
}

// A comma joins digits only after a first group of one to three and before groups of exactly
// three. So "1,200,300" is one number even between the parentheses of a call, while "1234,567" and
// "1,0000" split at the comma.
TEST(Lexer, NumbersDecimalsAndGrouping)
{
    // What cannot extend a number is left for the next token: "2e" has no exponent digits, so "e"
    // becomes a word, and in "1.2.3" the second point starts 0.3.
    expectAll({
        {u"1/2", {num(1), sym("/"), num(2)}},
        {u"3.5e3", {num(3500)}},
        {u"2e", {num(2), at(word("e"), 1, 1, false)}},
        {u"2e+", {num(2), word("e"), sym("+")}},
        {u"2E-3", {num(0.002)}},
        {u"1e+2", {num(100)}},
        {u".5", {at(num(0.5), 0, 2, true)}},
        {u"1.", {num(1), at(other("."), 1, 1, false)}},
        {u"1.2.3", {at(num(1.2), 0, 3, true), at(num(0.3), 3, 2, false)}},
        {u"1,000", {at(num(1000), 0, 5, true)}},
        {u"1,000,000.5", {num(1000000.5)}},
        {u"max(1,200,300)", {word("max"), sym("("), at(num(1200300), 4, 9, false), sym(")")}},
        {u"1,0000", {num(1), sym(","), num(0)}},
        {u"1,000,0000", {num(1000), sym(","), num(0)}},
        {u"1234,567", {num(1234), sym(","), num(567)}},
        {u"1,", {num(1), sym(",")}},
        {u"-5", {sym("-"), num(5)}},
        {u"007", {num(7)}},
        // Beyond the range of a double the value is infinite, not a failure.
        {u"1e400", {num(std::numeric_limits<double>::infinity())}},
    });
}

// The largest accepted value is 0x7FFFFFFFFFFFFFFF, the signed 64-bit maximum, which rounds to
// 2^63 as a double. One more falls back to 0, "x" and the digits read as decimal.
TEST(Lexer, RadixNumbers)
{
    expectAll({
        {u"0x1F", {at(num(31), 0, 4, true)}},
        {u"0b101", {num(5)}},
        {u"0o17", {num(15)}},
        {u"0xff", {num(255)}},
        {u"0x7FFFFFFFFFFFFFFF", {num(9223372036854775807.0)}},
        // Upper-case prefixes are no prefixes; a digit outside the base or a letter after the
        // digits, no digit at all, or an overflow, falls back to the decimal forms.
        {u"0X1F", {num(0), word("X1F")}},
        {u"0x1G", {num(0), at(word("x"), 1, 1, false), num(1), at(word("G"), 3, 1, false)}},
        {u"0b102", {num(0), word("b102")}},
        {u"0b2", {num(0), word("b2")}},
        {u"0x", {num(0), word("x")}},
        {u"0x8000000000000000", {num(0), word("x"), at(num(8000000000000000.0), 2, 16, false)}},
        {u"0xFFFFFFFFFFFFFFFFF", {num(0), word("xFFFFFFFFFFFFFFFFF")}},
        {u"0x1F.5", {num(31), num(0.5)}},
    });
}

// An "x" directly before digits is split off as a word of its own when a number, a closing
// parenthesis or a reference such as line1 precedes it. The split makes "3 x4" three tokens,
// whereas in "2+x2" the operator before it keeps x2 a name.
TEST(Lexer, TimesSignAfterAmountsAndReferences)
{
    expectAll({
        {u"3x4", {num(3), at(word("x"), 1, 1, false), at(num(4), 2, 1, false)}},
        {u"3 x4", {num(3), at(word("x"), 2, 1, true), at(num(4), 3, 1, false)}},
        {u"3 X4", {num(3), word("x"), num(4)}},
        {u"(2)x3", {sym("("), num(2), sym(")"), word("x"), num(3)}},
        {u"line1 x2", {word("line1"), word("x"), num(2)}},
        {u"line2x3",
         {at(word("line2"), 0, 5, true), at(word("x"), 5, 1, false), at(num(3), 6, 1, false)}},
        {u"Line12X3", {word("Line12"), word("x"), num(3)}},
        {u"line2x3kg", {word("line2"), word("x"), num(3), word("kg")}},
        {u"1,000x3", {num(1000), word("x"), num(3)}},
        {u".5x2", {num(0.5), word("x"), num(2)}},
        {u"2x", {num(2), word("x")}},
        // A name such as x2 stays whole where no amount stands before it.
        {u"x4", {word("x4")}},
        {u"2+x2", {num(2), sym("+"), word("x2")}},
        {u"lines x2", {word("lines"), word("x2")}},
        {u"line x2", {word("line"), word("x2")}},
        {u"3 x2b", {num(3), word("x2b")}},
        {u"3 x²", {num(3), word("x²")}},
        {u"linex2", {word("linex2")}},
    });
}

// The date order applies to slashes only; dots always put the day first. With dashes, month and
// day need two digits each, so "2024-6-4" stays a subtraction.
TEST(Lexer, Dates)
{
    // Fields are not checked against the calendar: "1/13/2024" read day first gives month 13. A
    // fifth year digit or mixed separators undo the date, and "4/6.2024" ends in the number
    // 6.2024.
    expectAll({
        {u"4/6/2024", {at(date(2024, 4, 6), 0, 8, true)}, true},
        {u"4/6/2024", {date(2024, 6, 4)}, false},
        {u"4.6.2024", {date(2024, 6, 4)}, true},
        {u"4.6.2024", {date(2024, 6, 4)}, false},
        {u"4/6", {num(4), sym("/"), num(6)}, true},
        {u"4/6", {num(4), sym("/"), num(6)}, false},
        {u"12/31/2024", {date(2024, 12, 31)}, true},
        {u"1/13/2024", {date(2024, 13, 1)}, false},
        {u"4/6/20245", {num(4), sym("/"), num(6), sym("/"), num(20245)}},
        {u"4/6.2024", {num(4), sym("/"), num(6.2024)}},
        {u"2024-06-04", {at(date(2024, 6, 4), 0, 10, true)}},
        {u"2024-13-45", {date(2024, 13, 45)}},
        {u"2024-06-04T10", {date(2024, 6, 4), at(word("T10"), 10, 3, false)}},
        {u"2024-06-04t10:00", {date(2024, 6, 4), word("t10"), sym(":"), num(0)}},
        {u"2024-6-4", {num(2024), sym("-"), num(6), sym("-"), num(4)}},
        {u"2024-06-045", {num(2024), sym("-"), num(6), sym("-"), num(45)}},
    });
}

// The offset is signed seconds: -0530 is -(5 * 3600 + 30 * 60) = -19800. A fraction is consumed
// but dropped, after minutes as well as after seconds.
TEST(Lexer, IsoDateTimesAndOffsets)
{
    // An incomplete tail is given back rather than spoiling what was read: "+2" has one digit and
    // becomes a sign and a number, while "+02:0" keeps +02 and leaves ":0".
    expectAll({
        {u"2024-06-04T10:00+02:00", {at(iso({2024, 6, 4, 10, 0, 0}, 7200), 0, 22, true)}},
        {u"2024-06-04T10:00:00.123Z", {at(iso({2024, 6, 4, 10, 0, 0}, 0), 0, 24, true)}},
        {u"2024-06-04T10:00-0530", {iso({2024, 6, 4, 10, 0, 0}, -19800)}},
        {u"2024-06-04T10:00+2", {iso({2024, 6, 4, 10, 0, 0}, std::nullopt), sym("+"), num(2)}},
        {u"2024-06-04T10:00+05", {at(iso({2024, 6, 4, 10, 0, 0}, 18000), 0, 19, true)}},
        {u"2024-06-04T10:15:30", {iso({2024, 6, 4, 10, 15, 30}, std::nullopt)}},
        {u"2024-06-04T10:15.5Z", {iso({2024, 6, 4, 10, 15, 0}, 0)}},
        // Out-of-range fields and offsets are carried as read: two offset digits allow up to
        // 99 hours and 99 minutes.
        {u"2024-13-45T25:61:61+99:99", {iso({2024, 13, 45, 25, 61, 61}, 99 * 3600 + 99 * 60)}},
        {u"2024-06-04T10:00-99", {iso({2024, 6, 4, 10, 0, 0}, -99 * 3600)}},
        // A ":" without two digits after it is left for the next token.
        {u"2024-06-04T10:00:0",
         {at(iso({2024, 6, 4, 10, 0, 0}, std::nullopt), 0, 16, true), at(sym(":"), 16, 1, false),
          num(0)}},
        {u"2024-06-04T10:00+02:0",
         {at(iso({2024, 6, 4, 10, 0, 0}, 7200), 0, 19, true), sym(":"), num(0)}},
        {u"2024-06-04T10:00.Z", {iso({2024, 6, 4, 10, 0, 0}, std::nullopt), other("."), word("Z")}},
    });
}

// Three fields without am or pm make a duration, where hours may exceed 24: 100:00:00 is 360000 s.
// If minutes or seconds reach 60, the result is an invalid clock instead, as 1:30:60 with 3600 +
// 1800 + 60 = 5460.
TEST(Lexer, ClockTimesAndDurations)
{
    // The am or pm mark may follow at most one space and must not run on into a letter or digit,
    // so "10  pm" and "10am2" stay a number and a word. 12am is 0 and 12pm 43200; the invalid 13pm
    // keeps 13 * 3600 without another twelve hours.
    expectAll({
        {u"10:30", {at(clock(37800, valid, noMeridiem), 0, 5, true)}},
        {u"10:30pm", {clock(81000, valid, withMeridiem)}},
        {u"10:30 am", {at(clock(37800, valid, withMeridiem), 0, 8, true)}},
        {u"10:30:15 pm", {clock(81015, valid, withMeridiem)}},
        {u"12am", {clock(0, valid, withMeridiem)}},
        {u"12 p.m.", {at(clock(43200, valid, withMeridiem), 0, 7, true)}},
        {u"12pm", {clock(43200, valid, withMeridiem)}},
        {u"0am", {clock(0, invalid, withMeridiem)}},
        {u"13pm", {clock(46800, invalid, withMeridiem)}},
        {u"1AM", {clock(3600, valid, withMeridiem)}},
        {u"7a.m.", {clock(25200, valid, withMeridiem)}},
        {u"7a.m.5", {num(7), word("a"), other("."), word("m"), num(0.5)}},
        {u"25:00", {clock(90000, invalid, noMeridiem)}},
        {u"23:60", {clock(23 * 3600 + 3600, invalid, noMeridiem)}},
        {u"10:30:00", {hms(37800)}},
        {u"100:00:00", {hms(360000)}},
        {u"1:30:60", {clock(5460, invalid, noMeridiem)}},
        {u"1:60:00", {clock(3600 + 3600, invalid, noMeridiem)}},
        {u"10:30:5", {clock(37800, valid, noMeridiem), sym(":"), num(5)}},
        {u"10:30:000", {clock(37800, valid, noMeridiem), sym(":"), num(0)}},
        {u"10:300", {num(10), sym(":"), num(300)}},
        {u"1234:00", {num(1234), sym(":"), num(0)}},
        {u"10 amps", {num(10), at(word("amps"), 3, 4, true)}},
        {u"10  pm", {num(10), word("pm")}},
        {u"10am2", {num(10), word("am2")}},
        {u"1.5pm", {num(1.5), word("pm")}},
        {u"123pm", {num(123), word("pm")}},
        {u"10:5pm", {num(10), sym(":"), at(clock(61200, valid, withMeridiem), 3, 3, false)}},
    });
}

// Two-character symbols are taken greedily from the left, so "!==!" is "!=", "=", "!". "√" is a
// word by itself and never joins the letters after it, and a combining accent stays in its word
// and counts in the length.
TEST(Lexer, WordsAndSymbols)
{
    // The range follows the source and not the normalised text: "**" is reported as "^" but covers
    // two units.
    expectAll({
        {u"5 ft", {num(5), at(word("ft"), 2, 2, true)}},
        {u"5ft", {num(5), at(word("ft"), 1, 2, false)}},
        {u"Ξ5", {word("Ξ5")}},
        {u"°C", {word("°C")}},
        {u"m²", {word("m²")}},
        {u"km/h", {word("km"), sym("/"), word("h")}},
        {u"µm ℃ ℉ _rate km2", {word("µm"), word("℃"), word("℉"), word("_rate"), word("km2")}},
        {u"café", {word("café")}},
        {u"cafe\u0301", {at(word("cafe\u0301"), 0, 5, true)}},
        {u"don't", {word("don"), other("'"), word("t")}},
        {u"√16", {at(word("√"), 0, 1, true), num(16)}},
        {u"√x", {word("√"), word("x")}},
        {u"a ≠ b", {word("a"), sym("!="), word("b")}},
        {u"2**3", {num(2), at(sym("^"), 1, 2, false), num(3)}},
        {u"a×b·c⋅d*e",
         {word("a"), sym("*"), word("b"), sym("*"), word("c"), sym("*"), word("d"), sym("*"),
          word("e")}},
        {u"÷∕/", {sym("/"), sym("/"), sym("/")}},
        {u"–−-", {sym("-"), sym("-"), sym("-")}},
        {u"a==b=c", {word("a"), sym("=="), word("b"), sym("="), word("c")}},
        {u"!==!", {sym("!="), sym("="), sym("!")}},
        {u"<<=>>", {sym("<<"), sym("="), sym(">>")}},
        {u"<=>=<>", {sym("<="), sym(">="), sym("<"), sym(">")}},
        {u"≤≥", {sym("<="), sym(">=")}},
        {u"=>", {sym("="), sym(">")}},
        {u"&&||", {sym("&"), sym("&"), sym("|"), sym("|")}},
        {u"+%&(),:@^|",
         {sym("+"), sym("%"), sym("&"), sym("("), sym(")"), sym(","), sym(":"), sym("@"), sym("^"),
          sym("|")}},
    });
}

// The sign is a token apart from the amount, whichever side it stands on, so "$5" and "5€" differ
// only in token order.
TEST(Lexer, CurrencySymbols)
{
    expectAll({
        {u"$5", {at(currency("USD"), 0, 1, true), at(num(5), 1, 1, false)}},
        {u"5€", {num(5), at(currency("EUR"), 1, 1, false)}},
        {u"£20 ¥3 ₹ ₩ ₽ ₺ ₪ ฿ ₫ ₱ ₴ ₦ ₿",
         {currency("GBP"), num(20), currency("JPY"), num(3), currency("INR"), currency("KRW"),
          currency("RUB"), currency("TRY"), currency("ILS"), currency("THB"), currency("VND"),
          currency("PHP"), currency("UAH"), currency("NGN"), currency("BTC")}},
        // A letter starts a word before the symbol table is asked.
        {u"Ξ", {word("Ξ")}},
    });
}

// Characters with no other meaning gather in one run until a plain space or something the lexer
// knows. In "..5" both points join the run, so the number is 5 and not 0.5.
TEST(Lexer, OtherRuns)
{
    expectAll({
        {u"#$5", {at(other("#$"), 0, 2, true), at(num(5), 2, 1, false)}},
        // Only a plain space ends a run: the tab stays inside it and counts as no space.
        {u"#\t5", {at(other("#\t"), 0, 2, true), at(num(5), 2, 1, false)}},
        {u"#\u00A05", {other("#\u00A0"), num(5)}},
        {u"# 5", {other("#"), at(num(5), 2, 1, true)}},
        {u"?#+1", {other("?#"), sym("+"), num(1)}},
        {u"§x", {other("§"), word("x")}},
        {u";;\"q\"", {other(";;"), at(quoted(), 2, 3, false)}},
        {u"—5", {other("—"), num(5)}},
        {u"..5", {other(".."), num(5)}},
        {u"[1]", {other("["), num(1), other("]")}},
        {u"٣", {other("٣")}},
        {u"”x", {other("”"), word("x")}},
        {u"@#", {sym("@"), other("#")}},
    });
}

// A quoted range includes its marks, so the four-character "“a\"b" quotes three units and leaves
// "b". An opening curly mark inside a quote does not close it, and a quote mark inside a comment
// opens nothing.
TEST(Lexer, QuotesAndComments)
{
    expectAll({
        {u"“a b”", {at(quoted(), 0, 5, true)}},
        {u"\"a b\" 5", {at(quoted(), 0, 5, true), at(num(5), 6, 1, true)}},
        // Either closing mark ends either opening mark.
        {u"“a\"b", {at(quoted(), 0, 3, true), at(word("b"), 3, 1, false)}},
        {u"\"a”b", {at(quoted(), 0, 3, true), word("b")}},
        {u"\"a“b\"", {at(quoted(), 0, 5, true)}},
        // Unterminated quotes run to the end of the text.
        {u"5 \"abc 6", {num(5), at(quoted(), 2, 6, true), at(eof(), 8, 0, false)}},
        {u"“", {at(quoted(), 0, 1, true), at(eof(), 1, 0, false)}},
        {u"5 // note", {num(5), at(comment(), 2, 7, true), at(eof(), 9, 0, false)}},
        {u"5// \"x", {num(5), at(comment(), 1, 5, false), at(eof(), 6, 0, false)}},
        {u"// a ", {at(comment(), 0, 5, true), at(eof(), 5, 0, false)}},
        {u"1/ /2", {num(1), sym("/"), at(sym("/"), 3, 1, true), num(2)}},
    });
}

// The start of the text counts as a space, so even the eof of an empty text has the flag set.
// Between tokens a tab or no-break space counts too, unlike inside an "other" run.
TEST(Lexer, SpacesAndEnd)
{
    expectAll({
        {u"", {at(eof(), 0, 0, true)}},
        {u" \t ", {at(eof(), 3, 0, true)}},
        {u"5 ", {at(num(5), 0, 1, true), at(eof(), 2, 0, true)}},
        {u"5", {num(5), at(eof(), 1, 0, false)}},
        {u"\t5\u00A0ft", {at(num(5), 1, 1, true), at(word("ft"), 3, 2, true)}},
        {u"5+6", {at(num(5), 0, 1, true), at(sym("+"), 1, 1, false), at(num(6), 2, 1, false)}},
    });
}

// A character outside the basic plane takes two units: in "😀 5" the digit is at 3 and the eof at
// 4.
TEST(Lexer, RangesCountUtf16Units)
{
    expectAll({
        {u"😀 5", {at(other("😀"), 0, 2, true), at(num(5), 3, 1, true), at(eof(), 4, 0, false)}},
        {u"a😀b", {word("a"), at(other("😀"), 1, 2, false), at(word("b"), 3, 1, false)}},
        {u"𝑥+1", {at(word("𝑥"), 0, 2, true), at(sym("+"), 2, 1, false), num(1)}},
        {u"“😀” 5", {at(quoted(), 0, 4, true), at(num(5), 5, 1, true)}},
    });

    // A lone surrogate is one scalar of one unit and lands in an "other" token.
    const std::u16string lone{u'5', static_cast<char16_t>(0xD800), u'x', u'1'};
    const std::vector<Token> tokens = Lexer::lex(lone, true);
    // The four are the number, the surrogate, x1 and the eof. The assertion guards the indexing
    // below.
    ASSERT_EQ(tokens.size(), 4u) << describe(tokens);
    EXPECT_EQ(tokens[1].kind, Kind::other);
    EXPECT_EQ(tokens[1].range, (TextRange{1, 1}));
    // x1 stays whole: the token just before it is the surrogate, not the number, so "x" is no
    // times sign here.
    EXPECT_TRUE(tokens[2].isWord("x1"));
    EXPECT_EQ(tokens[2].range, (TextRange{2, 2}));

    const std::u16string trailing{u'a', static_cast<char16_t>(0xDC00)};
    const std::vector<Token> end = Lexer::lex(trailing, true);
    ASSERT_EQ(end.size(), 3u) << describe(end);
    EXPECT_EQ(end[1].kind, Kind::other);
    EXPECT_EQ(end[1].range, (TextRange{1, 1}));
    EXPECT_EQ(end[2].range, (TextRange{2, 0}));
}

// NaN is unequal to itself, and sameKind keeps that rule, so no table above could expect a NaN
// through num(). Infinity does equal itself, which is why the 1e400 case works.
TEST(Lexer, NotANumberNeverEqualsItself)
{
    Token a = make(Kind::number);
    a.number = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(a.sameKind(a));
}

} // namespace
} // namespace devev
