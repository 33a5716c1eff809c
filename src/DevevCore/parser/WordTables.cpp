/*
 * Holds the fixed words a line is matched against, each table as a static built inside its own
 * accessor. The larger tables are unions of smaller ones: trigger words feed the operator words,
 * those join conversion words, constants and functions to make up the unassignable names, and the
 * phrase words complete the reserved ones. An accessor calls the accessors it builds on, so first
 * use in whatever order fills the lower tables first. A word added to a lower table therefore also
 * appears in the unions above it. The references handed out stay valid because the tables are
 * never rebuilt.
 */
#include "parser/WordTables.h"

#include <initializer_list>

namespace devev::WordTables {

namespace {

// Copies the words into a new set, so the result does not follow later changes to its sources. A
// word found in several sources is kept once.
WordSet unionOf(std::initializer_list<const WordSet *> sets,
                std::initializer_list<const char *> words)
{
    WordSet result;
    for (const WordSet *set : sets)
        result.insert(set->begin(), set->end());
    for (const char *word : words)
        result.insert(word);
    return result;
}

// Each name numbered from 1 in order, under its full form and its first three letters, then the
// extra forms.
WordNumbers
namesAndAbbreviations(std::initializer_list<const char *> names,
                      std::initializer_list<std::pair<const char *, std::int64_t>> extra)
{
    WordNumbers result;
    std::int64_t n = 0;
    for (const char *name : names) {
        ++n;
        result[name] = n;
        // Two names that shared their first three letters would leave only the later number under
        // the short form. For "may" both keys are the same, and 5 is simply written twice.
        result[std::string(name).substr(0, 3)] = n;
    }
    // Extra forms go in last, so one that repeats a generated key replaces its number.
    for (const auto &[form, number] : extra)
        result[form] = number;
    return result;
}

} // namespace

const WordSet &conversionWords()
{
    static const WordSet set = {"to", "in", "as", "into"};
    return set;
}

const WordSet &triggerWords()
{
    // "x" can also be an ordinary letter; parseWord counts it as an operator after a name only
    // when an operand follows it.
    static const WordSet set = {"plus",   "minus",   "times", "x",   "multiply", "multiplied",
                                "divide", "divided", "per",   "mod", "xor"};
    return set;
}

const WordSet &operatorWords()
{
    static const WordSet set
        = unionOf({&triggerWords()}, {"of", "by", "off", "at", "and", "or", "added", "permutation",
                                      "permutations", "combination", "combinations"});
    return set;
}

const WordSet &constants()
{
    // Each word here has its own branch in LineParser::constant. A word added only here would be
    // reserved but would yield no value.
    static const WordSet set
        = {"pi",    "π",        "e",         "tau", "τ",    "phi",      "φ",    "ans",
           "today", "tomorrow", "yesterday", "now", "noon", "midnight", "true", "false"};
    return set;
}

const WordSet &functions()
{
    static const WordSet set
        = {"sqrt",  "cbrt",  "abs",   "round",   "floor", "ceil",   "ln",   "log",   "log2",
           "log10", "exp",   "sin",   "cos",     "tan",   "sinh",   "cosh", "tanh",  "asin",
           "acos",  "atan",  "asinh", "acosh",   "atanh", "sind",   "cosd", "tand",  "asind",
           "acosd", "atand", "fact",  "hex",     "bin",   "oct",    "int",  "max",   "min",
           "gcd",   "lcm",   "avg",   "average", "mean",  "median", "sum",  "stdev", "count"};
    return set;
}

const WordSet &phraseWords()
{
    static const WordSet set
        = {"after",       "before",     "for",     "over",  "since",   "till", "until",
           "between",     "then",       "else",    "if",    "unless",  "is",   "what",
           "through",     "rounded",    "nearest", "ago",   "from",    "base", "than",
           "compounding", "compounded", "squared", "cubed", "relabel", "the",  "power"};
    return set;
}

const WordSet &unassignable()
{
    // "sum" and "average" already come in through functions(); repeating them is harmless. "if"
    // and "then" are listed singly because phraseWords() is not part of this union, so a phrase
    // word such as "base" is reserved without being unassignable.
    static const WordSet set
        = unionOf({&conversionWords(), &operatorWords(), &constants(), &functions()},
                  {"total", "sum", "average", "avg", "mean", "median", "count", "line", "if",
                   "then", "else", "is", "what", "unless"});
    return set;
}

const WordSet &reserved()
{
    static const WordSet set = unionOf({&unassignable(), &phraseWords()}, {});
    return set;
}

const WordNumbers &months()
{
    // Three letters of "september" give "sep", so the four-letter "sept" needs its own entry.
    static const WordNumbers map
        = namesAndAbbreviations({"january", "february", "march", "april", "may", "june", "july",
                                 "august", "september", "october", "november", "december"},
                                {{"sept", 9}});
    return map;
}

const WordNumbers &weekdays()
{
    // Sunday comes first so that the numbers agree with ICU's weekday numbers, which Calendar uses
    // too.
    static const WordNumbers map = namesAndAbbreviations(
        {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"},
        {{"tues", 3}, {"thur", 5}, {"thurs", 5}});
    return map;
}

const WordSet &comparisons()
{
    static const WordSet set = {"==", "!=", "<", ">", "<=", ">="};
    return set;
}

const WordSet &specialTargetWords()
{
    static const WordSet set
        = {"hex", "hexadecimal", "binary", "bin",     "octal",      "oct",      "base",   "decimal",
           "dec", "number",      "plain",  "percent", "percentage", "duration", "hms",    "iso8601",
           "iso", "timestamp",   "unix",   "date",    "factor",     "nearest",  "weekday"};
    return set;
}

const WordSet &boundaryWords()
{
    static const WordSet set
        = unionOf({&conversionWords()}, {"rounded", "if", "unless", "relabel", "then", "else"});
    return set;
}

const WordSet &decimalPlacesWords()
{
    // "decimal" is also a special target word, so finding it in one table does not rule out the
    // other reading.
    static const WordSet set = {"dp", "decimal", "decimals", "digits", "digit", "places"};
    return set;
}

} // namespace devev::WordTables
