#pragma once

#include "parser/HighlightList.h"
#include "parser/LineEnv.h"
#include "parser/ParseResult.h"
#include "parser/Role.h"
#include "parser/Token.h"
#include "parser/WordTables.h"
#include "platform/TimeZone.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devev {

// Reads the tokens of one line and evaluates them while it parses: every rule returns a value,
// nothing (the tokens go back to the caller, which tries its next reading), or a failure. There is
// no syntax tree. One parser per reading of a line.
//
// The rules live in several files, one concern each: the core (cursor, roles, driver), operators,
// operands, units, words, conversions, number forms, places, and the statements, clauses, phrases
// and functions built on them.
class LineParser
{
public:
    LineParser(std::vector<Token> tokens, LineEnv env);
    // Reads tokens and an environment that the caller keeps, unchanged, for as long as the
    // parser lives: neither is copied (a sheet reads each line this way, retries included).
    enum class Borrowing { borrowed };
    LineParser(std::span<const Token> tokens, const LineEnv &env, Borrowing);
    // The parser points into itself.
    LineParser(const LineParser &) = delete;
    LineParser &operator=(const LineParser &) = delete;

    // The line's value; nothing for a line without one; or its error.
    Calc<std::optional<Value>> parseLine();

    // The roles of the parsed tokens, then the quoted stretches as comments, in sheet coordinates.
    std::vector<Highlight> highlights(std::int64_t offset) const;
    // The same, added at the end of `highlights`.
    void appendHighlights(std::int64_t offset, HighlightList &highlights) const;

    bool usedPt() const { return usedPt_; }
    const std::vector<std::pair<std::string, Value>> &assignments() const { return assignments_; }

    // Token cursor, shared with the sheet evaluator's own readings.
    const Token &peek(std::int64_t offset) const;
    void mark(std::int64_t index, Role role);
    void markUnitTokens(std::int64_t from, std::int64_t to);
    std::optional<std::pair<CompoundUnit, std::int64_t>> conversionTarget(std::int64_t at);
    std::int64_t cursor() const { return p_; }
    std::int64_t tokenCount() const { return static_cast<std::int64_t>(t_.size()); }

    // How deep rules may nest (parentheses, signs, powers, branches) before a line is refused:
    // a pasted line of thousands of "(" must not exhaust the stack.
    static constexpr int maxNesting = 200;

private:
    friend class ParserAttempt;
    friend class StopWordsScope;
    friend class NestingGuard;

    // --- core: cursor, roles, line end -------------------------------------------------------
    // How many highlights `highlights` gives, and each of them in order to `add`.
    std::size_t highlightCount() const;
    template<class Add>
    void eachHighlight(std::int64_t offset, Add add) const;
    // Splits off the quoted tokens, ends the tokens with the end token and lower-cases the words.
    void takeTokens(std::span<const Token> tokens, bool borrowed);
    const Token &tok(std::int64_t index) const;
    // The lower-cased text of the word at the index; null when there is no word there.
    const std::string *word(std::int64_t index) const;
    bool atStop() const;
    bool inStopWords(std::string_view lowerWordOrSymbol) const;
    bool matches(std::initializer_list<std::string_view> words, std::int64_t at) const;
    bool matches(std::initializer_list<std::string_view> words) const { return matches(words, p_); }
    bool eat(std::initializer_list<std::string_view> words, Role role);
    Parse<bool> expect(std::initializer_list<std::string_view> words);
    Parse<bool> finishLine();
    void skipTrailingText();
    CalcError unexpected();
    Parse<Value> parseLineValue();

    // --- binary operators: one precedence table, one precedence-climbing loop ---------------
public:
    // Loosest to tightest; the operands of the tightest are products.
    enum class Precedence { logical, comparison, bitOr, bitXor, bitAnd, shift, additive };
    struct BinaryOperator;

private:
    Parse<Value> parseLogical();
    Parse<Value> parseAdditive();
    Parse<Value> parseBinary(Precedence loosest);
    const BinaryOperator *binaryOperatorAt(const Value &left) const;
    Calc<Value> applyBinary(const BinaryOperator &op, const Value &left, const Value &right) const;
    Calc<bool> compare(const Value &left, const Value &right, std::string_view op) const;

    enum class MulOp {
        times,
        divide,
        of,
        mod,
        addedTo,
        off,
        at,
        permutations,
        permutationsOf,
        combinations,
        combinationsOf,
    };
    Parse<Value> parseMultiplicative();
    std::pair<std::optional<MulOp>, int> mulOperator(const Value *left) const;
    Calc<Quantity> multiplicative(const Quantity &left, MulOp op, const Quantity &right) const;
    Calc<Quantity> divide(const Quantity &left, const Quantity &right) const;
    std::optional<bool> operandStartByKind(std::int64_t index, bool plusStarts) const;
    bool canStartOperand(std::int64_t index) const;
    bool strictOperandStart(std::int64_t index) const;
    struct VariableHit
    {
        std::string name;
        const Value *value;
        std::int64_t end;
    };
    std::optional<VariableHit> variableAt(std::int64_t index) const;
    Calc<std::int64_t> integer(const Value &value, std::string_view name) const;
    // The message as a failure at the cursor: incomplete when the line ends there.
    CalcError cursorError(std::string message) const;
    Parse<Value> parseUnary();
    Parse<Value> parsePower();
    Parse<Value> parsePostfix();

    // --- operands ----------------------------------------------------------------------------
    Parse<Value> parsePrimary();
    Parse<Value> parseParenthesised();
    Parse<Value> parseCurrencyAmount();
    Parse<Value> parseIsoDateTime(const Token &token);
    Parse<Value> parseClock(const Token &token);

    // --- units after numbers and unit expressions --------------------------------------------
    Parse<Value> attachUnit(double number);
    std::optional<double> magnitudeSuffix(bool allowB);
    bool isUnitWord(std::int64_t index) const;
    using UnitReading = std::optional<std::pair<CompoundUnit, std::int64_t>>;
    UnitReading unitAt(std::int64_t index);
    UnitReading unitTermAt(std::int64_t index);
    UnitReading unitExprAt(std::int64_t index);
    // The unit after an amount: one term, or a unit expression when a "/" or "per" in it is
    // followed by a unit ("50 km/h", "10 MB/s"), so that such a speed is one quantity wherever
    // it stands. `compound` tells which of the two was read.
    UnitReading unitAfterAmountAt(std::int64_t index, bool &compound);
    // A unit name of the table written with a hyphen ("kilowatt-hour", "pound-force"): word, "-"
    // with no space on either side, word.
    UnitReading hyphenatedUnitAt(std::int64_t index) const;
    bool isJoiningHyphen(std::int64_t index) const;

    // --- words -------------------------------------------------------------------------------
    // Nothing when the word was prose before the first value and skipped: the operand reader
    // then reads the next operand.
    MaybeValue parseWord(const std::string &word, std::int64_t start);
    Calc<Value> reference(std::int64_t line) const;
    MaybeValue constant(const std::string &lower, const std::string &word);
    Parse<std::vector<Value>> parseArguments();

    // --- conversion clauses ------------------------------------------------------------------
    Parse<Value> parseConversion();
    bool isSpecialTarget(std::int64_t index) const;
    bool isBoundary(std::int64_t index) const;
    Calc<Value> convert(const Value &value, const CompoundUnit &target,
                        std::string_view keyword) const;
    Parse<Value> conversion(const Value &value, const std::string &keyword);
    std::optional<ZonedTime> zoned(const Value &value) const;
    ZonedTime convertZone(const ZonedTime &zoned, const platform::TimeZone &zone,
                          std::string label) const;
    std::string weekdayName(const CalendarDate &date) const;

    // --- number forms and operand helpers ----------------------------------------------------
    std::optional<std::pair<double, std::int64_t>> mixedNumberAt(std::int64_t index) const;
    std::optional<std::pair<double, std::int64_t>> properFractionAt(std::int64_t index) const;
    bool isPlainInteger(std::int64_t index, bool grouped) const;
    std::u16string_view tokenText(std::int64_t index) const;
    void markRange(std::int64_t from, std::int64_t to, Role role);
    Calc<Quantity> absorbMixedUnits(Quantity q);
    std::int64_t parseOptionalYear();
    Calc<Value> relativeToNow(const Value &value, int sign) const;
    std::optional<ClockTime> clockFollowing();
    Instant combine(const CalendarDate &date, const ClockTime &time) const;
    bool isProseWord(std::int64_t index) const;

    // --- places ------------------------------------------------------------------------------
    struct Place
    {
        platform::TimeZone zone;
        std::string label;
        std::int64_t end;
    };
    std::optional<Place> zoneAt(std::int64_t index) const;

    // --- taking values apart, reading lists ----------------------------------------------------
    // The quantity inside a value; `what` + " needs a number" otherwise ("That needs a number").
    Calc<Quantity> quantity(const Value &value, std::string_view what) const;
    // The number of a plain number.
    Calc<double> scalar(const Value &value, std::string_view what) const;
    // a ÷ b after bringing a into b's unit.
    Calc<double> ratio(const Quantity &a, const Quantity &b) const;
    // Values separated by "," or "and", each an additive expression, up to `stops`.
    Parse<std::vector<Value>> list(std::initializer_list<std::string_view> stops);

    // --- statements, targets, clauses, phrases and functions ---------------------------------
    // Each returns nothing when the tokens at the cursor start no reading of its kind.
    MaybeValue parseLeadingStatement();
    MaybeValue specialTarget(const Value &value);
    MaybeValue tail(const Value &value, const std::string &word);
    MaybeValue phrase(const std::string &lowerWord);
    MaybeValue rangeOrChange(const Value &value);
    Parse<Value> applyFunction(const std::string &name, const std::vector<Value> &arguments);

    // --- if/then/else branches, statistics, clauses, "is" questions, ranges --------------------
    // One branch of an if/then/else line up to `stops`: an assignment "name = value" (recorded
    // only when `apply`) or an expression.
    Parse<Value> branch(std::initializer_list<std::string_view> stops, bool apply);
    // Sum, average, median, min, max, count, stdev, gcd or lcm of values already evaluated.
    Calc<Value> stat(const std::string &name, const std::vector<Value> &values) const;
    // The step of "to nearest …" and "rounded to nearest …": a step word or an operand.
    Parse<double> nearestStep();
    // Questions about the quantity before "is": "12 is what % of 48", "3 is to 4 as 6 is to what".
    MaybeValue isStatement(const Value &value);
    // "of", "more" ("more than") or "less" ("less than"), consumed; nothing otherwise.
    std::optional<std::string> comparisonWord();
    // Signed working days from a to b: the days after a up to and including b.
    std::int64_t workdays(const CalendarDate &a, const CalendarDate &b) const;

    // --- calendar helpers --------------------------------------------------------------------
    // "difference between <place> and <place>": the hours between their offsets from UTC now.
    MaybeValue zoneDifference();
    // The calendar date of a date or an instant; "Expected a date" for anything else.
    Calc<CalendarDate> date(const Value &value) const;
    // The ISO 8601 week of the year (1 to 53).
    std::int64_t isoWeek(const CalendarDate &date) const;
    // The next (+1), last (−1) or this (0) given weekday (1 = Sunday … 7 = Saturday) from today.
    CalendarDate relativeWeekday(std::int64_t weekday, int direction) const;

    // --- phrases -----------------------------------------------------------------------------
    // Each handler starts on the phrase's first word; the dispatcher tries most of them as
    // attempts, so their failures only mean "not this phrase".
    // The last readings of a word that opened no phrase: "<place> time", "<unit> in <value>".
    MaybeValue phraseTail();
    MaybeValue listStatisticPhrase(const std::string &lowerWord);
    // A phrase word that gave nothing after trying a reading, with the state the reading
    // depended on. Read again from the same state it gives nothing at once: phrases nested in
    // phrases that fail ("half of half of … today") would otherwise be read again at every level,
    // doubling the work with each one.
    struct PhraseMiss
    {
        std::int64_t position = 0;
        bool sawValue = false;
        bool lastWasPercent = false;
        std::optional<Role> roleBefore;
        std::size_t assignments = 0;
        std::vector<std::string> stopWords;

        bool operator==(const PhraseMiss &) const = default;
    };
    PhraseMiss phraseMissHere() const;
    // Phrases read inside phrases, at most: deeper lines are refused ("Too deeply nested"). A
    // level that gives up makes the level around it read the rest of the line again, so the work
    // grows with the square of the depth.
    static constexpr int maxPhraseNesting = 16;
    MaybeValue placeTimePhrase();
    MaybeValue unitInPhrase();
    // One additive expression that ends before any of the extra stop words.
    Parse<Value> expressionBefore(std::initializer_list<std::string_view> stops);

    MaybeValue rootPhrase(const std::string &first);
    MaybeValue rootOfDegreePhrase();
    MaybeValue logarithmPhrase();
    MaybeValue halfPhrase();
    MaybeValue midpointPhrase();
    // "larger of", "standard deviation of", "gcd of": the words, a list, one statistic.
    MaybeValue statisticPhrase(std::initializer_list<std::string_view> expected,
                               const std::string &statistic);
    MaybeValue remainderPhrase();
    MaybeValue randomPhrase();
    MaybeValue clampPhrase();
    // A number from low to high drawn from a generator seeded by the line's text, its line number
    // and the cursor: an unchanged sheet always gives the same draws.
    double random(double low, double high) const;

    struct Loan
    {
        double monthly = 0;
        double months = 0;
        double principal = 0;
        CompoundUnit unit;
    };
    // "principal over|for term at|@ rate".
    Parse<Loan> loan();
    struct Growth
    {
        Quantity fv;
        double rate = 0;
    };
    // "after|for|over|in duration at|@ rate [per unit] [compounded frequency]" applied to the
    // amount; nothing when the words do not fit.
    Parse<std::optional<Growth>> growth(const Quantity &amount);
    MaybeValue loanFigurePhrase();
    MaybeValue periodicPaymentPhrase(const std::string &first);
    MaybeValue gainPhrase();
    MaybeValue interestPhrase();
    MaybeValue presentValuePhrase();
    MaybeValue periodicGrowthPhrase(const std::string &first);

    MaybeValue timeInPlacePhrase();
    MaybeValue dateInPlacePhrase();
    MaybeValue dayOfWeekPhrase();
    MaybeValue weekdayPhrase();
    MaybeValue weekNumberPhrase();
    MaybeValue relativeWeekdayPhrase(const std::string &first);
    Value timestampPhrase();

    // Leading words of the spans of time ("days", "hours", "workdays") and their unit ids.
    static const std::vector<std::pair<std::string_view, std::string_view>> &timeUnitWords();
    // "days since …", "hours between … and …", "days in February 2024", "weeks until …".
    MaybeValue timeBetweenPhrase(std::string_view unitId, const std::string &word);
    // The span from a to b in the unit of the span phrase.
    Calc<Value> span(const Value &a, const Value &b, std::string_view unitId) const;
    MaybeValue daysInPhrase();

    // --- what the line reads besides its tokens, noted in `env_.reads` ------------------------
    // The named value the line sees under this name: the sheet's, or one a branch taken earlier
    // on this line assigned; null for none.
    const Value *variable(std::string_view name) const;
    bool seesVariables() const;
    // A unit the sheet defined, by its lower-case name; null for none.
    const UnitRef *customUnit(std::string_view lowerName) const;
    // The clock: the instant, the time of day to the second, the day in a calendar's zone.
    Instant now() const;
    std::optional<platform::InstantFields> nowToTheSecond() const;
    Calc<CalendarDate> today(const platform::Calendar &calendar) const;

    // --- state -------------------------------------------------------------------------------
    // The tokens read, without the quoted ones and ending with the end token: the caller's own
    // when they are so already and borrowed, otherwise this copy of them.
    std::vector<Token> ownTokens_;
    std::span<const Token> t_;
    // The lower-cased text of each word token (an empty text for the others): the token's own
    // text when it has no capitals, otherwise one of `lowered_`, which never grows past its
    // first reservation.
    std::vector<const std::string *> lower_;
    std::vector<std::string> lowered_;
    std::int64_t p_ = 0;
    std::vector<std::optional<Role>> roles_;
    // Vectors that attempts saved the roles in, kept for the next attempts.
    std::vector<std::vector<std::optional<Role>>> spareRoles_;
    // The environment, the caller's when borrowed.
    std::optional<LineEnv> ownEnv_;
    const LineEnv &env_;
    bool sawValue_ = false;
    bool usedPt_ = false;
    std::vector<std::string> stopWords_;
    std::vector<std::pair<std::string, Value>> assignments_;
    bool lastWasPercent_ = false;
    std::vector<Token> quoted_;
    int nesting_ = 0;
    // The sheet's named values plus those a taken branch assigned; made on the first assignment.
    std::optional<VariableMap> lineVariables_;
    // Not part of an attempt's snapshot: what was learnt stays learnt when an attempt is undone.
    std::vector<PhraseMiss> phraseMisses_;
    int phraseNesting_ = 0;
    // The prose skipped right after the last plain number ("1 furlong"): its first word and the
    // index after the skipped run. A conversion of that number to a unit would otherwise take the
    // unit as if the word had not been there ("1 furlong to yards" is no 1 yd). Tied to token
    // positions, so an undone attempt cannot leave a stale one behind.
    struct SkippedProse
    {
        std::string word;
        std::int64_t end = 0;
    };
    std::optional<SkippedProse> proseAfterNumber_;
};

} // namespace devev
