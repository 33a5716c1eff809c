/*
 * Splits one line of UTF-16 text into tokens by hand-written rules, going left to right without
 * backing up over a token already made. LineLexer first decodes the text into scalars with their
 * offsets; `run` then calls `step` until the end, and the rule that fits at the current index
 * pushes its token and returns the index where reading goes on. The order of the rules is part of
 * the behaviour, since several of them could start on the same character. Tokens are created in
 * `push`, which turns scalar indexes back into UTF-16 ranges and hands over the space flag.
 * Currency symbols come from a table built on first use.
 */
#include "parser/Lexer.h"

#include "money/Currencies.h"
#include "support/NumberText.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <utility>
#include <vector>

namespace devev {

namespace {

// What `at(i)` gives past the end of the text; no Unicode scalar has this value.
constexpr char32_t noScalar = 0xFFFFFFFF;

constexpr bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

constexpr bool isAsciiLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

constexpr char32_t asciiLower(char32_t c)
{
    return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
}

// Unicode letters and combining marks (general categories L and M).
bool isLetterOrMark(char32_t c)
{
    if (c < 0x80)
        return isAsciiLetter(c);
    // `noScalar` also arrives here from lookahead past the end; as a UChar32 it would become −1,
    // so it is answered before the ICU lookup.
    if (c > 0x10FFFF)
        return false;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isLetter(char32_t c)
{
    if (c < 0x80)
        return isAsciiLetter(c);
    if (c > 0x10FFFF)
        return false;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

// Anything with a numeric value: ASCII digits, superscripts, and letters such as CJK numerals.
bool isNumeric(char32_t c)
{
    if (c < 0x80)
        return isAsciiDigit(c);
    if (c > 0x10FFFF)
        return false;
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Letters and marks, plus the few symbols that belong inside unit names (°C, ℉, µm, π).
bool isWordStart(char32_t c)
{
    if (c < 0x80)
        return isAsciiLetter(c) || c == U'_';
    switch (c) {
    // The degree signs are symbols in Unicode, not letters, so `isLetterOrMark` alone would refuse
    // them and "°C" would not start a word.
    case U'°':
    case U'℃':
    case U'℉':
    case U'µ':
    case U'μ':
    case U'π':
    case U'τ':
    case U'φ':
        return true;
    default:
        return isLetterOrMark(c);
    }
}

// Digits and the two superscripts may continue a word but not open one, so "m²" and "line12" stay
// whole while "2m" starts as a number.
bool isWordChar(char32_t c)
{
    return isWordStart(c) || isAsciiDigit(c) || c == U'²' || c == U'³';
}

constexpr bool isSpace(char32_t c)
{
    return c == U'\t' || c == U' ' || c == 0x00A0;
}

// The characters, besides a space, letters and digits, that end a run of unrecognised ones: the
// starts of operators and of a quote, so that "#+5" still reads the "+" and the 5.
constexpr bool endsOtherRun(char32_t c)
{
    switch (c) {
    case U' ':
    case U'+':
    case U'-':
    case U'*':
    case U'/':
    case U'^':
    case U'(':
    case U')':
    case U'=':
    case U'%':
    case U',':
    case U':':
    case U'×':
    case U'÷':
    case U'·':
    case U'<':
    case U'>':
    case U'&':
    case U'|':
    case U'!':
    case U'"':
        return true;
    default:
        return false;
    }
}

// The currency symbols by code point, decoded once from the catalogue's UTF-8 keys. ASCII symbols
// ("$") sit in a direct table because every operator character asks here first.
class CurrencySymbolTable
{
public:
    CurrencySymbolTable()
    {
        for (const auto &[symbol, code] : Currencies::symbols()) {
            const std::u16string units = text::toUtf16(symbol);
            if (units.empty())
                continue;
            std::size_t index = 0;
            UChar32 scalar = 0;
            // U16_NEXT moves `index` past one whole character, be it one unit or a surrogate pair,
            // so `index` equals the size exactly when the symbol is a single character.
            U16_NEXT(units.data(), index, units.size(), scalar);
            if (index != units.size())
                continue; // only one-character symbols can be looked up by character
            if (scalar < 0x80)
                ascii_[static_cast<std::size_t>(scalar)] = code;
            else
                others_.emplace_back(static_cast<char32_t>(scalar), code);
        }
        // `code` searches this vector with `lower_bound`, which needs it ordered by code point.
        std::sort(others_.begin(), others_.end());
    }

    // The pointer leads into the table itself, so it stays good as long as the table does. An
    // empty ASCII slot means that the character is no currency symbol.
    const std::string *code(char32_t c) const
    {
        if (c < 0x80) {
            const std::string &code = ascii_[c];
            return code.empty() ? nullptr : &code;
        }
        auto found
            = std::lower_bound(others_.begin(), others_.end(), c,
                               [](const auto &entry, char32_t key) { return entry.first < key; });
        if (found == others_.end() || found->first != c)
            return nullptr;
        return &found->second;
    }

private:
    std::array<std::string, 0x80> ascii_;
    std::vector<std::pair<char32_t, std::string>> others_;
};

const CurrencySymbolTable &currencySymbols()
{
    // Built on the first call and kept until the program ends; the language makes this
    // initialisation happen once even when threads race to it.
    static const CurrencySymbolTable table;
    return table;
}

// `length` can differ from the length of `text`: "**" is read as two scalars but carried as "^",
// and "≤" is one scalar carried as "<=".
struct Operator
{
    const char *text;   // the canonical spelling carried by the token
    std::size_t length; // scalars read
};

struct Meridiem
{
    bool pm = false;
    std::size_t end = 0; // the index after it
};

// The state of one call of `Lexer::lex`: the text as scalars with their UTF-16 offsets, the
// tokens so far and the space-seen flag.
class LineLexer
{
public:
    // `text_` is a view, so the caller's text must outlive the lexer. Scalar k starts at
    // `offsets_[k]`: a letter, a surrogate pair and a letter give three scalars with the offsets
    // 0, 1, 3 and the closing 4.
    LineLexer(std::u16string_view text, bool monthFirst)
        : text_(text)
        , monthFirst_(monthFirst)
    {
        scalars_.reserve(text.size());
        offsets_.reserve(text.size() + 1);
        std::size_t unit = 0;
        while (unit < text.size()) {
            offsets_.push_back(unit);
            const char16_t lead = text[unit];
            if (U16_IS_LEAD(lead) && unit + 1 < text.size() && U16_IS_TRAIL(text[unit + 1])) {
                scalars_.push_back(
                    static_cast<char32_t>(U16_GET_SUPPLEMENTARY(lead, text[unit + 1])));
                unit += 2;
            } else {
                // A lone surrogate stays one scalar of one unit, so every unit lands in a token.
                scalars_.push_back(lead);
                unit += 1;
            }
        }
        // One offset more than there are scalars, so that `push` can look up `offsets_[end]` for a
        // token that reaches the end of the text, and for the empty `eof` token.
        offsets_.push_back(text.size());
        count_ = scalars_.size();
        tokens_.reserve(count_ / 2 + 2);
    }

    // Each rule returns an index beyond the one it was given, which is what ends this loop. The
    // tokens are moved out, so an object can be run only once.
    std::vector<Token> run()
    {
        std::size_t i = 0;
        while (i < count_)
            i = step(i);
        push(Token::Kind::eof, count_, count_);
        return std::move(tokens_);
    }

private:
    // One rule of the main loop at i; gives where lexing goes on.
    std::size_t step(std::size_t i)
    {
        const char32_t c = scalars_[i];
        // A space makes no token. It sets the flag that the next `push` stores as `spaceBefore`,
        // so several spaces in a row count as one.
        if (isSpace(c)) {
            spaceSeen_ = true;
            return i + 1;
        }
        // Must come before the operators, which would read the two slashes as two divisions. The
        // comment takes the rest of the line.
        if (c == U'/' && at(i + 1) == U'/') {
            push(Token::Kind::comment, i, count_);
            return count_;
        }
        // Either closing character ends the quote, whichever one opened it, and a quote that is
        // never closed runs to the end of the text.
        if (c == U'"' || c == U'“') {
            std::size_t j = i + 1;
            while (j < count_ && scalars_[j] != U'”' && scalars_[j] != U'"')
                ++j;
            const std::size_t end = j < count_ ? j + 1 : count_;
            push(Token::Kind::quoted, i, end);
            return end;
        }
        // A "." opens a number only with a digit right after it, as in ".5"; any other one falls
        // through to the run of unrecognised characters.
        if (isAsciiDigit(c) || (c == U'.' && isAsciiDigit(at(i + 1))))
            return lexNumber(i);
        // The root sign is a word of its own and never joins what follows: "√x" gives the words
        // "√" and "x".
        if (c == U'√') {
            pushText(Token::Kind::word, i, i + 1);
            return i + 1;
        }
        // Asked before the currency table, so a currency symbol that is itself a letter is read as
        // part of a word, not as a currency token.
        if (isWordStart(c))
            return lexWord(i);
        if (const std::string *code = currencySymbols().code(c)) {
            // The token carries the currency's code from the catalogue, not the symbol that was
            // typed; the range still covers the symbol.
            push(Token::Kind::currency, i, i + 1).text = *code;
            return i + 1;
        }
        if (const std::optional<Operator> op = operatorAt(i)) {
            push(Token::Kind::sym, i, i + op->length).text = op->text;
            return i + op->length;
        }
        // The first character is taken without a test, so the step advances even when nothing else
        // recognises it.
        std::size_t j = i + 1;
        while (j < count_ && !endsOtherRun(scalars_[j]) && !isWordStart(scalars_[j])
               && !isAsciiDigit(scalars_[j]))
            ++j;
        pushText(Token::Kind::other, i, j);
        return j;
    }

    // Lets the rules look ahead without checking bounds: `noScalar` equals no character they
    // compare with and is no digit, so a lookahead past the end simply fails to match.
    char32_t at(std::size_t i) const { return i < count_ ? scalars_[i] : noScalar; }

    // The decimal value of [first, end) when all of it are ASCII digits (and at least one).
    std::optional<std::int64_t> digits(std::size_t first, std::size_t end) const
    {
        // Fixed-width readings such as the four digits of a year may ask beyond the end of the
        // text; they get nothing instead of a shorter number.
        if (first >= end || end > count_)
            return std::nullopt;
        std::int64_t value = 0;
        for (std::size_t i = first; i < end; ++i) {
            if (!isAsciiDigit(scalars_[i]))
                return std::nullopt;
            const std::int64_t digit = scalars_[i] - U'0';
            // Tested before multiplying, because signed overflow is undefined. With
            // 922337203685477580 read so far, a 7 still fits and gives the largest int64, while an
            // 8 is refused.
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
        return value;
    }

    std::size_t runOfDigits(std::size_t first) const
    {
        std::size_t i = first;
        while (i < count_ && isAsciiDigit(scalars_[i]))
            ++i;
        return i - first;
    }

    // "am", "p.m.", " PM" and the like at i, with at most one space before it.
    std::optional<Meridiem> ampm(std::size_t i) const
    {
        // For " p.m." the index passes the space, the "p", the dot, the "m" and the last dot, so
        // `end` is five past `i`. Nothing is consumed here; the caller decides whether to use
        // `end`.
        std::size_t j = i;
        if (at(j) == U' ')
            ++j;
        const char32_t letter = at(j);
        if (letter != U'a' && letter != U'A' && letter != U'p' && letter != U'P')
            return std::nullopt;
        ++j;
        if (at(j) == U'.')
            ++j;
        if (at(j) != U'm' && at(j) != U'M')
            return std::nullopt;
        ++j;
        if (at(j) == U'.')
            ++j;
        const char32_t after = at(j);
        if (after != noScalar && (isLetter(after) || isAsciiDigit(after)))
            return std::nullopt; // "10 amps" is an amount of amps
        return Meridiem{letter == U'p' || letter == U'P', j};
    }

    // The reference is good only until the next push, which may reallocate `tokens_`; callers fill
    // in the payload at once. `first` and `end` are scalar indexes, and `end` may equal `count_`.
    Token &push(Token::Kind kind, std::size_t first, std::size_t end)
    {
        Token &token = tokens_.emplace_back();
        token.kind = kind;
        token.range.location = static_cast<std::int64_t>(offsets_[first]);
        token.range.length = static_cast<std::int64_t>(offsets_[end] - offsets_[first]);
        token.spaceBefore = spaceSeen_;
        spaceSeen_ = false;
        // Cleared for every token, so the flag describes the last one only; `pushWord` sets it
        // again after its push.
        previousIsLineWord_ = false;
        return token;
    }

    // A token whose payload is its own text.
    Token &pushText(Token::Kind kind, std::size_t first, std::size_t end)
    {
        Token &token = push(kind, first, end);
        token.text = text::toUtf8(text_.substr(offsets_[first], offsets_[end] - offsets_[first]));
        return token;
    }

    // The text is a lower-case "x" even when "X" was typed, so the parser meets one spelling of
    // this multiplication.
    void pushTimes(std::size_t at) { push(Token::Kind::word, at, at + 1).text = "x"; }

    void pushWord(std::size_t first, std::size_t end)
    {
        pushText(Token::Kind::word, first, end);
        // Has to follow `pushText`, whose `push` resets the flag.
        previousIsLineWord_ = isLineWord(first, end);
    }

    // "line" in any case followed by numeric characters only, as in a line reference.
    bool isLineWord(std::size_t first, std::size_t end) const
    {
        // Five scalars are "line" and at least one more: "line1" qualifies, while "line" and
        // "line1a" do not.
        if (end - first < 5 || !startsWithLine(first))
            return false;
        for (std::size_t i = first + 4; i < end; ++i) {
            if (!isNumeric(scalars_[i]))
                return false;
        }
        return true;
    }

    bool startsWithLine(std::size_t first) const
    {
        return asciiLower(at(first)) == U'l' && asciiLower(at(first + 1)) == U'i'
               && asciiLower(at(first + 2)) == U'n' && asciiLower(at(first + 3)) == U'e';
    }

    // After an amount, a ")" or a line reference, "x3" is a multiplication by 3.
    bool previousTakesTimes() const
    {
        // With no token before it, an "x2" that opens the text has nothing to multiply and stays a
        // name.
        if (tokens_.empty())
            return false;
        const Token &previous = tokens_.back();
        return previous.kind == Token::Kind::number || previous.isSym(")") || previousIsLineWord_;
    }

    std::size_t lexWord(std::size_t i)
    {
        std::size_t end = i + 1;
        while (end < count_ && isWordChar(scalars_[end]))
            ++end;

        // "line2x3": the reference times 3.
        if (end - i >= 6 && startsWithLine(i) && isAsciiDigit(at(i + 4))) {
            const std::size_t runEnd = i + 4 + runOfDigits(i + 4);
            if ((at(runEnd) == U'x' || at(runEnd) == U'X') && isAsciiDigit(at(runEnd + 1))) {
                pushWord(i, runEnd);
                pushTimes(runEnd);
                return runEnd + 1;
            }
        }

        // "3 x4", "(2)x3", "line1 x2"; a lone "x2" stays a name.
        if (end - i >= 2 && (scalars_[i] == U'x' || scalars_[i] == U'X')
            && runOfDigits(i + 1) == end - i - 1 && previousTakesTimes()) {
            pushTimes(i);
            return i + 1;
        }

        pushWord(i, end);
        return end;
    }

    // Two-character operators are tried before their one-character beginnings, or "<=" would come
    // out as "<" and "=". Typographic variants map to the ASCII spelling, so later code compares
    // with one text per operator.
    std::optional<Operator> operatorAt(std::size_t i) const
    {
        const char32_t c = scalars_[i];
        const char32_t next = at(i + 1);
        switch (c) {
        case U'*':
            return next == U'*' ? Operator{"^", 2} : Operator{"*", 1};
        case U'×':
        case U'·':
        case U'⋅':
            return Operator{"*", 1};
        case U'÷':
        case U'∕':
        case U'/':
            return Operator{"/", 1};
        case U'–':
        case U'−':
        case U'-':
            return Operator{"-", 1};
        case U'=':
            return next == U'=' ? Operator{"==", 2} : Operator{"=", 1};
        case U'!':
            return next == U'=' ? Operator{"!=", 2} : Operator{"!", 1};
        case U'≠':
            return Operator{"!=", 1};
        case U'<':
            if (next == U'<')
                return Operator{"<<", 2};
            return next == U'=' ? Operator{"<=", 2} : Operator{"<", 1};
        case U'>':
            if (next == U'>')
                return Operator{">>", 2};
            return next == U'=' ? Operator{">=", 2} : Operator{">", 1};
        case U'≤':
            return Operator{"<=", 1};
        case U'≥':
            return Operator{">=", 1};
        case U'+':
            return Operator{"+", 1};
        case U'%':
            return Operator{"%", 1};
        case U'&':
            return Operator{"&", 1};
        case U'(':
            return Operator{"(", 1};
        case U')':
            return Operator{")", 1};
        case U',':
            return Operator{",", 1};
        case U':':
            return Operator{":", 1};
        case U'@':
            return Operator{"@", 1};
        case U'^':
            return Operator{"^", 1};
        case U'|':
            return Operator{"|", 1};
        default:
            return std::nullopt;
        }
    }

    // The number forms, most specific first; the first that matches makes the token.
    std::size_t lexNumber(std::size_t i)
    {
        if (const std::optional<std::size_t> end = radixNumber(i))
            return *end;
        if (const std::optional<std::size_t> end = isoDate(i))
            return *end;
        if (const std::optional<std::size_t> end = separatedDate(i))
            return *end;
        if (const std::optional<std::size_t> end = colonTime(i))
            return *end;
        if (const std::optional<std::size_t> end = hourWithMeridiem(i))
            return *end;
        return decimalNumber(i);
    }

    // 0b101, 0o17, 0x1F (lower-case prefixes only).
    std::optional<std::size_t> radixNumber(std::size_t i)
    {
        if (scalars_[i] != U'0' || i + 1 >= count_)
            return std::nullopt;
        int base = 0;
        switch (scalars_[i + 1]) {
        case U'b':
            base = 2;
            break;
        case U'o':
            base = 8;
            break;
        case U'x':
            base = 16;
            break;
        default:
            return std::nullopt;
        }
        std::int64_t value = 0;
        std::size_t j = i + 2;
        for (; j < count_; ++j) {
            const int digit = digitValue(scalars_[j]);
            if (digit < 0 || digit >= base)
                break;
            // A value beyond int64 gives up this form as a whole, and the later forms read the
            // text again from the 0.
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / base)
                return std::nullopt;
            value = value * base + digit;
        }
        // Needs at least one digit and no word character right after the last. "0b12" stops at the
        // 2, which is refused here, and ends up as the number 0 and the word "b12".
        if (j == i + 2 || (j < count_ && isWordChar(scalars_[j])))
            return std::nullopt;
        // For "0x1F" the loop gives 1 and then 1 × 16 + 15 = 31. Values above 2^53 may be rounded
        // by the conversion to double.
        push(Token::Kind::number, i, j).number = static_cast<double>(value);
        return j;
    }

    // Gives hexadecimal values whatever the base, so the caller must still compare the result with
    // its base; −1 means no digit at all.
    static int digitValue(char32_t c)
    {
        if (isAsciiDigit(c))
            return static_cast<int>(c - U'0');
        if (c >= U'a' && c <= U'f')
            return static_cast<int>(c - U'a' + 10);
        if (c >= U'A' && c <= U'F')
            return static_cast<int>(c - U'A' + 10);
        return -1;
    }

    // 2024-06-04, or 2024-06-04T10:00[:00][.123][Z|±hh[[:]mm]].
    std::optional<std::size_t> isoDate(std::size_t i)
    {
        const std::optional<std::int64_t> year = digits(i, i + 4);
        if (!year || at(i + 4) != U'-')
            return std::nullopt;
        const std::optional<std::int64_t> month = digits(i + 5, i + 7);
        if (!month || at(i + 7) != U'-')
            return std::nullopt;
        const std::optional<std::int64_t> day = digits(i + 8, i + 10);
        // A third digit of the day, as in "2024-06-041", means that this is no date.
        if (!day || isAsciiDigit(at(i + 10)))
            return std::nullopt;

        std::optional<std::int64_t> hour;
        std::optional<std::int64_t> minute;
        if (at(i + 10) == U'T') {
            hour = digits(i + 11, i + 13);
            if (hour && at(i + 13) == U':')
                minute = digits(i + 14, i + 16);
        }
        // A "T" without a full hh:mm after it is left out of the token: the date ends after ten
        // characters and reading goes on at the "T".
        if (!hour || !minute) {
            Token &token = push(Token::Kind::date, i, i + 10);
            token.dateTime.year = *year;
            token.dateTime.month = *month;
            token.dateTime.day = *day;
            return i + 10;
        }

        // The date takes 10 characters, the "T" one and "10:00" five, which makes 16. Seconds,
        // fraction and offset are optional from here, and `j` moves only past a part that was
        // read.
        std::size_t j = i + 16;
        std::int64_t second = 0;
        if (at(j) == U':') {
            if (const std::optional<std::int64_t> read = digits(j + 1, j + 3)) {
                second = *read;
                j += 3;
            }
        }
        if (at(j) == U'.' && isAsciiDigit(at(j + 1)))
            j += 1 + runOfDigits(j + 1); // fractions of a second are not kept

        // Left empty when no zone was written, which differs from "Z", an offset of 0.
        std::optional<std::int64_t> offset;
        if (at(j) == U'Z') {
            offset = 0;
            ++j;
        } else if (at(j) == U'+' || at(j) == U'-') {
            // Without two digits after it the sign is not part of the token, so
            // "2024-06-04T10:00-3" goes on with a minus and a 3.
            if (const std::optional<std::int64_t> hours = digits(j + 1, j + 3)) {
                const std::int64_t sign = at(j) == U'-' ? -1 : 1;
                std::int64_t minutes = 0;
                std::size_t k = j + 3;
                const bool colon = at(k) == U':';
                if (const std::optional<std::int64_t> read
                    = colon ? digits(k + 1, k + 3) : digits(k, k + 2)) {
                    minutes = *read;
                    k += colon ? 3 : 2;
                }
                // The sign covers hours and minutes alike: "+05:30" gives 5 × 3600 + 30 × 60 =
                // 19800, and "-0330" gives −12600.
                offset = sign * (*hours * 3600 + minutes * 60);
                j = k;
            }
        }

        Token &token = push(Token::Kind::isoDateTime, i, j);
        token.dateTime = DateTimeComponents{*year, *month, *day, *hour, *minute, second};
        token.offsetSeconds = offset;
        return j;
    }

    // 4/6/2024 or 4.6.2024: one or two digits twice, then a four-digit year.
    std::optional<std::size_t> separatedDate(std::size_t i)
    {
        const std::size_t firstLength = runOfDigits(i);
        if (firstLength < 1 || firstLength > 2)
            return std::nullopt;
        const char32_t separator = at(i + firstLength);
        if (separator != U'.' && separator != U'/')
            return std::nullopt;
        const std::size_t second = i + firstLength + 1;
        const std::size_t secondLength = runOfDigits(second);
        // The second separator must be the same as the first, so "4/6.2024" is no date.
        if (secondLength < 1 || secondLength > 2 || at(second + secondLength) != separator)
            return std::nullopt;
        const std::size_t yearStart = second + secondLength + 1;
        // Measures the whole run, so a year of five digits is refused rather than cut to four.
        if (runOfDigits(yearStart) != 4)
            return std::nullopt;

        // These dereferences and the one for the year rely on the runs measured above: each range
        // holds one to four digits, for which `digits` has a value.
        const std::int64_t first = *digits(i, i + firstLength);
        const std::int64_t next = *digits(second, second + secondLength);
        // Only slashed dates follow `monthFirst_`. With it set, 4/6/2024 is month 4, day 6, while
        // 4.6.2024 is still day 4, month 6.
        const bool monthLeads = monthFirst_ && separator == U'/';
        Token &token = push(Token::Kind::date, i, yearStart + 4);
        token.dateTime.year = *digits(yearStart, yearStart + 4);
        token.dateTime.month = monthLeads ? first : next;
        token.dateTime.day = monthLeads ? next : first;
        return yearStart + 4;
    }

    // h:mm, h:mm:ss, either with am/pm; h:mm:ss without one is a duration.
    std::optional<std::size_t> colonTime(std::size_t i)
    {
        const std::size_t hourLength = runOfDigits(i);
        // Three digits are let through for the sake of durations such as "100:30:00"; as a clock
        // time such an hour is marked invalid by `pushClock`.
        if (hourLength < 1 || hourLength > 3 || at(i + hourLength) != U':')
            return std::nullopt;
        const std::size_t minuteStart = i + hourLength + 1;
        if (runOfDigits(minuteStart) != 2)
            return std::nullopt;
        const std::int64_t hours = *digits(i, i + hourLength);
        const std::int64_t minutes = *digits(minuteStart, minuteStart + 2);

        std::size_t j = minuteStart + 2;
        std::optional<std::int64_t> seconds;
        if (at(j) == U':' && runOfDigits(j + 1) == 2) {
            seconds = *digits(j + 1, j + 3);
            j += 3;
        }

        // Asked before the duration, so that "1:30:00 pm" is a time of day and not a span of an
        // hour and a half.
        if (const std::optional<Meridiem> meridiem = ampm(j)) {
            pushClock(i, meridiem->end, hours, minutes, seconds.value_or(0), meridiem->pm);
            return meridiem->end;
        }
        // "1:30:15" gives 3600 + 1800 + 15 = 5415 seconds. With minutes or seconds above 59, as in
        // "1:75:00", it drops to the clock below and is marked invalid there.
        if (seconds && minutes <= 59 && *seconds <= 59) {
            push(Token::Kind::hms, i, j).number
                = static_cast<double>(hours * 3600 + minutes * 60 + *seconds);
            return j;
        }
        pushClock(i, j, hours, minutes, seconds.value_or(0), std::nullopt);
        return j;
    }

    // 10pm, 10 pm, 7a.m.
    std::optional<std::size_t> hourWithMeridiem(std::size_t i)
    {
        const std::size_t hourLength = runOfDigits(i);
        if (hourLength < 1 || hourLength > 2 || at(i + hourLength) == U'.')
            return std::nullopt;
        const std::optional<Meridiem> meridiem = ampm(i + hourLength);
        if (!meridiem)
            return std::nullopt;
        pushClock(i, meridiem->end, *digits(i, i + hourLength), 0, 0, meridiem->pm);
        return meridiem->end;
    }

    // `pm` is absent when no meridiem was written.
    void pushClock(std::size_t first, std::size_t end, std::int64_t h, std::int64_t m,
                   std::int64_t s, std::optional<bool> pm)
    {
        // The remainder turns 12 into 0 before the afternoon's 12 hours are added: 12 am is 0, 12
        // pm is 12 and 3 pm is 15.
        const std::int64_t hour = pm ? h % 12 + (*pm ? 12 : 0) : h;
        Token &token = push(Token::Kind::clock, first, end);
        token.clockSeconds = hour * 3600 + m * 60 + s;
        // Judged by the hour as written, because the remainder above hides a bad one: "13 pm" also
        // computes to hour 13. The token is made either way, with `valid` telling them apart.
        token.valid = m < 60 && s < 60 && (pm ? (h >= 1 && h <= 12) : h < 24);
        token.meridiem = pm.has_value();
    }

    // 1,000,000.5e3 and .5; a lower-case "x" glued to a digit after it multiplies.
    std::size_t decimalNumber(std::size_t i)
    {
        std::string collected;
        std::size_t j = i;
        const std::size_t integerLength = runOfDigits(i);
        appendDigits(collected, j, integerLength);
        j += integerLength;
        // A comma groups only after one to three leading digits and before exactly three more.
        // "1,200" is therefore one number, even between arguments, while "1, 200" and "1,20" are
        // two numbers with a comma between them.
        if (integerLength >= 1 && integerLength <= 3) {
            while (at(j) == U',' && runOfDigits(j + 1) == 3) {
                appendDigits(collected, j + 1, 3);
                j += 4;
            }
        }
        if (at(j) == U'.' && isAsciiDigit(at(j + 1))) {
            if (collected.empty())
                collected.push_back('0');
            collected.push_back('.');
            const std::size_t fractionLength = runOfDigits(j + 1);
            appendDigits(collected, j + 1, fractionLength);
            j += 1 + fractionLength;
        }
        // `k` looks ahead and `j` follows only if digits are found, so "3eggs" is the number 3 and
        // the word "eggs", while "2e3" is 2000.
        if (at(j) == U'e' || at(j) == U'E') {
            std::size_t k = j + 1;
            const char32_t sign = at(k);
            if (sign == U'+' || sign == U'-')
                ++k;
            if (const std::size_t exponentLength = runOfDigits(k); exponentLength > 0) {
                collected.push_back('e');
                if (sign == U'+' || sign == U'-')
                    collected.push_back(static_cast<char>(sign));
                appendDigits(collected, k, exponentLength);
                j = k + exponentLength;
            }
        }
        // `collected` holds no grouping commas: "1,000.5e3" is converted as "1000.5e3", which is
        // 1000500.
        push(Token::Kind::number, i, j).number = toDouble(collected);

        // In "3x4" the 4 is left for the next step. An upper-case "3X4" comes to the same tokens
        // through `lexWord`, which sees a number before the "X4".
        if (at(j) == U'x' && isAsciiDigit(at(j + 1))) {
            pushTimes(j);
            return j + 1;
        }
        return j;
    }

    void appendDigits(std::string &out, std::size_t first, std::size_t length) const
    {
        // The callers pass runs they have measured as ASCII digits, so narrowing each scalar to a
        // char loses nothing.
        for (std::size_t k = first; k < first + length; ++k)
            out.push_back(static_cast<char>(scalars_[k]));
    }

    static double toDouble(const std::string &decimal)
    {
        double value = 0;
        const char *end = decimal.data() + decimal.size();
        const auto [stop, error] = std::from_chars(decimal.data(), end, value);
        // Both tests are needed: `from_chars` reports success as soon as a leading part converts,
        // and `stop` tells whether the whole text was used.
        if (error == std::errc() && stop == end)
            return value;
        // Beyond the range of a double the C conversion's answer (infinity, or zero for a tiny
        // value) is the one to keep, not a failure.
        if (error == std::errc::result_out_of_range) {
            if (const std::optional<double> converted = numbertext::parseCDouble(decimal))
                return *converted;
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    std::u16string_view text_;
    bool monthFirst_;
    std::vector<char32_t> scalars_;
    std::vector<std::size_t> offsets_; // UTF-16 offset of every scalar, and of the end
    std::size_t count_ = 0;
    std::vector<Token> tokens_;
    // Starts true, so the first token counts as having a space before it even when the text begins
    // with it.
    bool spaceSeen_ = true;
    bool previousIsLineWord_ = false; // the last token is a word such as "line12"
};

} // namespace

std::vector<Token> Lexer::lex(std::u16string_view text, bool monthFirst)
{
    // The temporary lexer lives only for this statement; `run` moves the tokens out of it before
    // it is destroyed.
    std::vector<Token> tokens = LineLexer(text, monthFirst).run();
    assert(!tokens.empty() && tokens.back().kind == Token::Kind::eof);
    return tokens;
}

} // namespace devev
