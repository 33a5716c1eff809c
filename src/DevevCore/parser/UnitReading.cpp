// What follows a number (a magnitude, a unit, a currency symbol, a month), and the unit readers
// shared by conversions, phrases and words.

#include "parser/LineParser.h"
#include "units/Units.h"

#include <cmath>

using devev::WordTables::contains;

namespace devev {

namespace {

// The first words of the unit names of several words ("fluid ounce", "nautical mile"): a term
// that starts with any other word is no such name, and is not looked up as one.
const WordSet &phraseFirstWords()
{
    // Built on the first call and kept. Each name gives the part before its first space; one
    // without a space would go in whole, since find then returns npos.
    static const WordSet words = [] {
        WordSet result;
        for (const auto &entry : Units::phrases())
            result.insert(entry.first.substr(0, entry.first.find(' ')));
        return result;
    }();
    return words;
}

struct Multiplier
{
    std::string_view word;
    double factor;
};

// The letter case counts here: "M" is in this table and "m" is not, so "5M" becomes 5e6 while the
// "m" of "5m" is left to be read as a unit.
constexpr Multiplier attachedSuffixes[] = {
    {"k", 1e3}, {"M", 1e6}, {"G", 1e9}, {"T", 1e12}, {"bn", 1e9}, {"tn", 1e12},
};
// After a currency the lower-case and "B" forms mean money magnitudes too: "$5m", "$2B".
constexpr Multiplier moneySuffixes[] = {
    {"K", 1e3}, {"m", 1e6}, {"B", 1e9}, {"b", 1e9}, {"t", 1e12},
};
constexpr Multiplier magnitudeWords[] = {
    {"thousand", 1e3},  {"million", 1e6}, {"billion", 1e9},
    {"trillion", 1e12}, {"lakh", 1e5},    {"crore", 1e7},
};

// Matches the spelling exactly as passed in; nullopt lets the caller go on to another table.
template<std::size_t N>
std::optional<double> find(const Multiplier (&table)[N], std::string_view word)
{
    for (const auto &entry : table) {
        if (entry.word == word)
            return entry.factor;
    }
    return std::nullopt;
}

} // namespace

// number-with-unit := number [magnitude-suffix] [unit-after-amount]
Parse<Value> LineParser::attachUnit(double number)
{
    // The magnitude comes first, so everything below works with the multiplied number: "2k m" is
    // 2000 with the unit m. Passing false keeps the money forms out.
    if (auto multiplier = magnitudeSuffix(false))
        number *= *multiplier;

    const Token &token = tok(p_);
    if (const std::string *w = word(p_)) {
        auto month = WordTables::months().find(*w);
        // A whole number from 1 to 31 before a month name is a day of that month, unless the word
        // is also a unit name, in which case it goes on to the unit reading. With 12.5 or 32 the
        // month name is not consumed here.
        if (month != WordTables::months().end() && number == std::round(number) && number >= 1
            && number <= 31 && !Units::lookupWord(token.text, false, false)) {
            mark(p_, Role::number);
            ++p_;
            const std::int64_t year = parseOptionalYear();
            DEVEV_TRY(date,
                      CalendarDate::make(year, month->second, static_cast<std::int64_t>(number),
                                         env_.ctx.calendar));
            return Value(date);
        }
        // The number goes back alone and p_ stays on the "x", which is left for the caller to
        // read.
        if (*w == "x")
            return Value(Quantity::number(number));
        // A conversion word followed by a target is left unread, so "5 in cm" yields a plain 5 and
        // the "in" remains to start the conversion. Without a target, "in" falls through and can
        // still be read as a unit.
        if (contains(WordTables::conversionWords(), *w)
            && (conversionTarget(p_) || isSpecialTarget(p_ + 1))) {
            return Value(Quantity::number(number));
        }
        bool compound = false;
        // p_ moves past the unit before absorbMixedUnits runs, so that call starts at the token
        // after it. A unit that divides, as in "60 km/h", is complete and skips that step.
        if (auto unit = unitAfterAmountAt(p_, compound)) {
            markUnitTokens(p_, unit->second);
            p_ = unit->second;
            if (compound)
                return Value(Quantity(number, std::move(unit->first)));
            DEVEV_TRY(quantity, absorbMixedUnits(Quantity(number, std::move(unit->first))));
            return Value(std::move(quantity));
        }
        return Value(Quantity::number(number));
    }
    // The symbol must touch the number: "5€" takes the currency, while "5 €" returns a plain 5 and
    // leaves the symbol unread.
    if (token.kind == Token::Kind::currency && !token.spaceBefore) {
        mark(p_, Role::unit);
        ++p_;
        return Value(Quantity(number, CompoundUnit(Units::currencyUnit(token.text), 1)));
    }
    return Value(Quantity::number(number));
}

// On a match the token is marked and p_ moves past it; on nullopt nothing has moved, so the caller
// can read the same token as something else. allowB adds the money forms, tried only after the
// general suffixes.
std::optional<double> LineParser::magnitudeSuffix(bool allowB)
{
    const Token &token = tok(p_);
    if (token.kind != Token::Kind::word)
        return std::nullopt;
    std::optional<double> factor;
    // Short suffixes count only when attached, as in "5k"; the written-out words below also work
    // after a space, as in "3 million".
    if (!token.spaceBefore) {
        factor = find(attachedSuffixes, token.text);
        if (!factor && allowB)
            factor = find(moneySuffixes, token.text);
    }
    if (!factor)
        factor = find(magnitudeWords, *word(p_));
    if (factor) {
        mark(p_, Role::number);
        ++p_;
    }
    return factor;
}

// Looks at one token only, so a name of several words or a currency symbol does not count here.
bool LineParser::isUnitWord(std::int64_t index) const
{
    const Token &token = tok(index);
    if (index >= tokenCount() || token.kind != Token::Kind::word)
        return false;
    return Units::lookupWord(token.text, false, false).has_value() || customUnit(*word(index));
}

// unit := unit-term  (not an operator, conversion or stop word)
LineParser::UnitReading LineParser::unitAt(std::int64_t index)
{
    if (index < 0 || index >= tokenCount())
        return std::nullopt;
    const Token &token = tok(index);
    if (token.kind == Token::Kind::currency)
        return unitTermAt(index);
    if (token.kind != Token::Kind::word)
        return std::nullopt;
    const std::string &lower = *word(index);
    // unitTermAt refuses stop words but not operator or conversion words, so those are turned away
    // here. "in" is let through because it can be a unit as well as a conversion word.
    if (contains(WordTables::operatorWords(), lower)
        || (lower != "in" && contains(WordTables::conversionWords(), lower))
        || inStopWords(lower)) {
        return std::nullopt;
    }
    return unitTermAt(index);
}

// unit-term := currency | (hyphenated-unit | custom-unit | unit-phrase | ("sq" | "cubic") length
//              | unit-word) ["^" ["-"] digit]
LineParser::UnitReading LineParser::unitTermAt(std::int64_t index)
{
    if (index < 0 || index >= tokenCount())
        return std::nullopt;
    const Token &first = tok(index);
    if (first.kind == Token::Kind::currency)
        return std::pair{CompoundUnit(Units::currencyUnit(first.text), 1), index + 1};

    // Counts the word tokens in a row from index, four at most, which also limits how long a unit
    // phrase can be.
    int count = 0;
    while (count < 4 && index + count < tokenCount()
           && tok(index + count).kind == Token::Kind::word)
        ++count;
    if (count == 0)
        return std::nullopt;
    const std::string &firstLower = *word(index);
    if (inStopWords(firstLower))
        return std::nullopt;

    // The readings below are tried in order and the first that fits wins, so a custom unit takes
    // precedence over a table unit of the same name. Each stores the unit with the index of the
    // first token after it.
    std::optional<std::pair<CompoundUnit, std::int64_t>> term = hyphenatedUnitAt(index);
    if (!term) {
        if (const UnitRef *custom = customUnit(firstLower))
            term = std::pair{CompoundUnit(*custom, 1), index + 1};
    }

    if (!term && count >= 2 && contains(phraseFirstWords(), firstLower)) {
        const auto &phrases = Units::phrases();
        // The longest run is tried first, so a longer name wins over a shorter one that begins it.
        // For "fluid ounce per" all three words are looked up and not found, then "fluid ounce"
        // matches and the term ends at index + 2.
        for (int n = count; n >= 2 && !term; --n) {
            std::string phrase = firstLower;
            for (int k = 1; k < n; ++k) {
                phrase += ' ';
                phrase += *word(index + k);
            }
            if (auto found = phrases.find(phrase); found != phrases.end())
                term = std::pair{CompoundUnit(found->second, 1), index + n};
        }
    }

    if (!term && count >= 2
        && (firstLower == "sq" || firstLower == "square" || firstLower == "cubic"
            || firstLower == "cu")) {
        // Only a length of power 1 can be raised this way: "sq m" gives m to the power 2 and
        // "cubic m" to the power 3. With anything else no term is set, and the first word is
        // looked up alone below.
        auto second = Units::lookupWord(tok(index + 1).text, false, false);
        if (second && second->power == 1 && second->unit->dim == Dimension::length) {
            const std::int64_t power = firstLower == "sq" || firstLower == "square" ? 2 : 3;
            term = std::pair{CompoundUnit(second->unit, power), index + 2};
        }
    }

    if (!term) {
        // The lookup is told whether the word follows a number or a conversion word, as "m" does
        // in "5 m" or "to m".
        const Token &before = tok(index - 1);
        const bool afterAmount
            = index > 0
              && (before.kind == Token::Kind::number
                  || (before.kind == Token::Kind::word
                      && contains(WordTables::conversionWords(), *word(index - 1))));
        auto found = Units::lookupWord(first.text, env_.ptAsPint, afterAmount);
        if (!found)
            return std::nullopt;
        // Set as soon as the lookup succeeds, even if the caller then does not consume the term.
        // Only the exact spelling "pt" counts.
        if (first.text == "pt")
            usedPt_ = true;
        term = std::pair{CompoundUnit(found->unit, found->power), index + 1};
    }

    // A small power written after the unit: "m^2", "s^-1". Larger powers are left to the operator
    // grammar, which raises the whole quantity.
    std::int64_t j = term->second;
    if (j + 1 < tokenCount() && tok(j).isSym("^")) {
        std::int64_t k = j + 1;
        bool negative = false;
        if (tok(k).isSym("-")) {
            negative = true;
            ++k;
        }
        // For "s^-1", j is at "^" and k moves past "-" to the 1, giving power -1 and an end at k +
        // 1. If the exponent is 0, 12 or 1.5, the term still ends before the "^", which stays
        // unread.
        const Token &exponent = tok(k);
        if (k < tokenCount() && exponent.kind == Token::Kind::number
            && exponent.number == std::round(exponent.number) && exponent.number >= 1
            && exponent.number <= 9) {
            const auto power = static_cast<std::int64_t>(exponent.number);
            term->first = term->first.power(negative ? -power : power);
            term->second = k + 1;
        }
    }
    return term;
}

// unit-after-amount := unit-term (("/" | "per" | "*") unit-term)*, taken whole only when it
// divides by a unit; otherwise the first term alone
LineParser::UnitReading LineParser::unitAfterAmountAt(std::int64_t index, bool &compound)
{
    compound = false;
    auto single = unitAt(index);
    if (!single)
        return std::nullopt;
    const std::int64_t afterSingle = single->second;
    // Without an operator after the first unit there is nothing to extend, and compound stays
    // false.
    if (!tok(afterSingle).isSym("/") && !tok(afterSingle).isSym("*")
        && !(word(afterSingle) && *word(afterSingle) == "per"))
        return single;
    // The first unit is kept in single while result grows. "km/h" divides and is returned whole;
    // "m * s" never divides, so only "m" is returned and the "*" is left for the caller.
    auto result = single;
    bool divided = false;
    while (result->second < tokenCount()) {
        const std::int64_t at = result->second;
        const bool divides = tok(at).isSym("/") || (word(at) && *word(at) == "per");
        if (!divides && !tok(at).isSym("*"))
            break;
        // A named value of the sheet stays a value: "5 m / t" divides by t when t is defined.
        if (variableAt(at + 1))
            break;
        auto term = unitAt(at + 1);
        if (!term)
            break;
        result->first = result->first.multipliedBy(divides ? term->first.power(-1) : term->first);
        result->second = term->second;
        divided = divided || divides;
    }
    compound = divided;
    return divided ? result : single;
}

// Both sides must be words with no space around the hyphen, so "a - b" and "5-m" do not qualify.
bool LineParser::isJoiningHyphen(std::int64_t index) const
{
    return index >= 1 && index + 1 < tokenCount() && tok(index).isSym("-")
           && !tok(index).spaceBefore && !tok(index + 1).spaceBefore
           && tok(index - 1).kind == Token::Kind::word && tok(index + 1).kind == Token::Kind::word;
}

// hyphenated-unit := word "-" word  (a name of the unit table)
LineParser::UnitReading LineParser::hyphenatedUnitAt(std::int64_t index) const
{
    // The lexer ends a word at "-", so "kilowatt-hour" arrives as three tokens; only a name of the
    // unit table joins them again, and "x-y" stays a subtraction.
    if (!isJoiningHyphen(index + 1))
        return std::nullopt;
    // Joined with the letters as written, and looked up in the unit table only, not among the
    // custom units. The end is index + 3 because two words and the hyphen are consumed.
    const std::string joined = tok(index).text + "-" + tok(index + 2).text;
    const auto found = Units::lookupWord(joined, false, false);
    if (!found)
        return std::nullopt;
    return std::pair{CompoundUnit(found->unit, found->power), index + 3};
}

// unit-expr := unit-term (("/" | "per" | "*") unit-term)*
LineParser::UnitReading LineParser::unitExprAt(std::int64_t index)
{
    // Unlike unitAfterAmountAt, this keeps a product without a division, does not stop at
    // variables, and calls unitTermAt directly, so operator and conversion words are not refused
    // beforehand.
    auto result = unitTermAt(index);
    if (!result)
        return std::nullopt;
    while (result->second < tokenCount()) {
        const std::int64_t at = result->second;
        const Token &token = tok(at);
        const bool divides = token.isSym("/") || (word(at) && *word(at) == "per");
        const bool multiplies = token.isSym("*");
        if (!divides && !multiplies)
            break;
        auto term = unitTermAt(at + 1);
        // An operator with no unit after it stays unread, because result->second still points at
        // it.
        if (!term)
            break;
        // A division applies to the next term only: "J/kg*K" is read left to right as J times K
        // divided by kg.
        const CompoundUnit factor = divides ? term->first.power(-1) : term->first;
        result->first = result->first.multipliedBy(factor);
        result->second = term->second;
    }
    return result;
}

} // namespace devev
