// Word-led phrases: the dispatcher that picks a phrase family by its first word and tries it
// without leaving a trace when the words do not fit, and the readings every other word gets: a
// span of time, a place followed by "time", a unit followed by "in".

#include "parser/LineParser.h"
#include "parser/ParserScopes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace devev {

namespace {

// The families a first word can open, in the order the words are tested.
enum class Family : std::uint8_t {
    none,
    squareOrCubeRoot,
    rootOfDegree,
    logarithm,
    half,
    midpoint,
    largerOrSmaller,
    loan,
    gain,
    listStatistic,
    standardDeviation,
    gcdOrLcm,
    remainder,
    random,
    clamp,
    interest,
    presentValue,
    periodic,
    time,
    date,
    difference,
    weekNumber,
    dayOfWeek,
    weekday,
    relativeWeekday,
    timestamp,
};

struct PhraseWord
{
    Family family = Family::none;
    // The unit id when the word also leads a span of time ("days", "day"); empty otherwise.
    std::string_view timeUnit;
};

struct PhraseWords
{
    std::unordered_map<std::string, PhraseWord, Currencies::StringHash, std::equal_to<>> map;
    // For each first letter a to z, a bit for each length of the words beginning with it: most
    // words are ruled out before they are hashed.
    std::array<std::uint32_t, 26> lengthsByFirstLetter{};
};

// Every word the dispatcher does more with than the generic tail, in one table so that an
// ordinary word costs a single lookup at most.
using TimeUnitWords = std::vector<std::pair<std::string_view, std::string_view>>;

const PhraseWords &phraseWords(const TimeUnitWords &(*timeUnitWords)())
{
    static const PhraseWords table = [&] {
        PhraseWords result;
        const std::pair<Family, std::vector<const char *>> families[] = {
            {Family::squareOrCubeRoot, {"square", "cube"}},
            {Family::rootOfDegree, {"root"}},
            {Family::logarithm, {"log"}},
            {Family::half, {"half"}},
            {Family::midpoint, {"midpoint", "halfway"}},
            {Family::largerOrSmaller, {"larger", "smaller"}},
            {Family::loan, {"loan"}},
            {Family::gain, {"gain"}},
            {Family::listStatistic,
             {"max", "maximum", "min", "minimum", "average", "mean", "median", "sum", "total",
              "count"}},
            {Family::standardDeviation, {"standard"}},
            {Family::gcdOrLcm, {"gcd", "lcm"}},
            {Family::remainder, {"remainder"}},
            {Family::random, {"random"}},
            {Family::clamp, {"clamp"}},
            {Family::interest, {"interest"}},
            {Family::presentValue, {"present"}},
            {Family::periodic, {"daily", "weekly", "monthly", "quarterly", "annual", "yearly"}},
            {Family::time, {"time"}},
            {Family::date, {"date"}},
            {Family::difference, {"difference"}},
            {Family::weekNumber, {"week"}},
            {Family::dayOfWeek, {"day"}},
            {Family::weekday, {"weekday"}},
            {Family::relativeWeekday, {"next", "last", "this"}},
            {Family::timestamp, {"current", "new"}},
        };
        for (const auto &[family, words] : families) {
            for (const char *word : words)
                result.map[word].family = family;
        }
        for (const auto &[word, unit] : timeUnitWords())
            result.map[std::string(word)].timeUnit = unit;
        for (const auto &entry : result.map) {
            const std::string &word = entry.first;
            result.lengthsByFirstLetter[static_cast<std::size_t>(word[0] - 'a')] |= std::uint32_t{1}
                                                                                    << word.size();
        }
        return result;
    }();
    return table;
}

const PhraseWord *findPhraseWord(std::string_view word, const TimeUnitWords &(*timeUnitWords)())
{
    const PhraseWords &words = phraseWords(timeUnitWords);
    if (word.empty() || word[0] < 'a' || word[0] > 'z' || word.size() >= 32)
        return nullptr;
    const std::uint32_t lengths
        = words.lengthsByFirstLetter[static_cast<std::size_t>(word[0] - 'a')];
    if (!(lengths & (std::uint32_t{1} << word.size())))
        return nullptr;
    const auto found = words.map.find(word);
    return found == words.map.end() ? nullptr : &found->second;
}

// The statistic a list phrase's word names.
std::string statisticName(const std::string &word)
{
    if (word == "maximum")
        return "max";
    if (word == "minimum")
        return "min";
    if (word == "total")
        return "sum";
    return word;
}

// The nesting limit is no phrase failure: a line that deep must fail as a whole, or every level
// would give up and read the rest of the line again.
bool isNestingFailure(const ParseFailure &failure)
{
    const auto *error = std::get_if<CalcError>(&failure);
    return error && error->message == tooDeeplyNested().message;
}

} // namespace

// Runs a handler as an attempt: its value; or nothing, with cursor, roles, flags and assignments
// exactly as before, whether the handler gave nothing or failed.
template<class Handler>
static MaybeValue attempt(LineParser &parser, Handler &&handler)
{
    ParserAttempt snapshot(parser);
    MaybeValue result = handler();
    if (result && *result)
        return result;
    if (!result && isNestingFailure(result.error()))
        return result;
    snapshot.restore();
    return std::optional<Value>();
}

MaybeValue LineParser::phrase(const std::string &w)
{
    // Most words open no phrase: they only pay for one lookup and the tail's quick tests.
    const PhraseWord *found = findPhraseWord(w, &LineParser::timeUnitWords);
    if (!found)
        return phraseTail();
    const PhraseWord &entry = *found;
    std::optional<PhraseMiss> here;
    for (const auto &miss : phraseMisses_) {
        if (miss.position != p_)
            continue;
        if (!here)
            here = phraseMissHere();
        if (miss == *here)
            return std::optional<Value>();
    }

    // Phrases nest through operands that bypass the unary rule ("square root of square root
    // of …"), so the general limit is counted here too; phrases in phrases have one of their own.
    NestingGuard guard(*this);
    struct PhraseLevel
    {
        int &depth;
        ~PhraseLevel() { --depth; }
    } level{++phraseNesting_};
    if (guard.tooDeep() || phraseNesting_ > maxPhraseNesting)
        return fail(tooDeeplyNested());

    bool tried = false;
    auto tryReading = [&](auto &&handler) {
        tried = true;
        return attempt(*this, handler);
    };
    const std::string *next = word(p_ + 1);
    auto nextIs = [&](std::initializer_list<std::string_view> words) {
        if (!next)
            return false;
        for (auto candidate : words) {
            if (*next == candidate)
                return true;
        }
        return false;
    };

    MaybeValue result = std::optional<Value>();
    bool toTail = false;
    switch (entry.family) {
    case Family::none:
        toTail = true;
        break;
    case Family::squareOrCubeRoot:
        result = tryReading([&] { return rootPhrase(w); });
        break;
    case Family::rootOfDegree:
        result = tryReading([&] { return rootOfDegreePhrase(); });
        break;
    case Family::logarithm:
        // "log(100)" is the function.
        if (!peek(1).isSym("("))
            result = tryReading([&] { return logarithmPhrase(); });
        else
            toTail = true;
        break;
    case Family::half:
        result = tryReading([&] { return halfPhrase(); });
        break;
    case Family::midpoint:
        result = tryReading([&] { return midpointPhrase(); });
        break;
    case Family::largerOrSmaller:
        result = tryReading([&] { return statisticPhrase({"of"}, w == "larger" ? "max" : "min"); });
        break;
    case Family::loan:
        if (nextIs({"payment", "total", "interest"}))
            result = tryReading([&] { return loanFigurePhrase(); });
        break;
    case Family::gain:
        result = tryReading([&] { return gainPhrase(); });
        break;
    case Family::listStatistic:
        if (nextIs({"of"})) {
            tried = true;
            result = listStatisticPhrase(w);
        }
        toTail = result && !*result;
        break;
    case Family::standardDeviation:
        result = tryReading([&] { return statisticPhrase({"deviation", "of"}, "stdev"); });
        break;
    case Family::gcdOrLcm:
        // "gcd(12, 18)" is the function.
        if (!peek(1).isSym("("))
            result = tryReading([&] { return statisticPhrase({"of"}, w); });
        else
            toTail = true;
        break;
    case Family::remainder:
        result = tryReading([&] { return remainderPhrase(); });
        break;
    case Family::random:
        result = tryReading([&] { return randomPhrase(); });
        break;
    case Family::clamp:
        result = tryReading([&] { return clampPhrase(); });
        break;
    case Family::interest:
        result = tryReading([&] { return interestPhrase(); });
        break;
    case Family::presentValue:
        result = tryReading([&] { return presentValuePhrase(); });
        break;
    case Family::periodic:
        if (matches({w, "growth", "from"}))
            result = tryReading([&] { return periodicGrowthPhrase(w); });
        else
            result = tryReading([&] { return periodicPaymentPhrase(w); });
        break;
    case Family::time:
        if (matches({"time", "in"})) {
            result = tryReading([&] { return timeInPlacePhrase(); });
        } else if (matches({"time", "difference"})) {
            result = tryReading([&] {
                eat({"time"}, Role::keyword);
                return zoneDifference();
            });
        } else {
            toTail = true;
        }
        break;
    case Family::date:
        if (matches({"date", "in"}))
            result = tryReading([&] { return dateInPlacePhrase(); });
        else
            toTail = true;
        break;
    case Family::difference:
        if (matches({"difference", "between"}))
            result = tryReading([&] { return zoneDifference(); });
        else
            toTail = true;
        break;
    case Family::weekNumber:
        result = weekNumberPhrase();
        break;
    case Family::dayOfWeek:
        if (matches({"day", "of", "the", "week"}))
            result = tryReading([&] { return dayOfWeekPhrase(); });
        else
            toTail = true;
        break;
    case Family::weekday:
        if (nextIs({"on", "of", "for"}))
            result = tryReading([&] { return weekdayPhrase(); });
        else
            toTail = true;
        break;
    case Family::relativeWeekday:
        result = relativeWeekdayPhrase(w);
        break;
    case Family::timestamp:
        // Without "timestamp", "New York time" and "New Delhi time" are read by the tail.
        if (nextIs({"timestamp"}))
            result = timestampPhrase();
        else
            toTail = true;
        break;
    }

    if (toTail) {
        // A span of time: "days since June 1", "hours between 9:00 and 17:30".
        if (!entry.timeUnit.empty() && next) {
            const std::string following = *next;
            result = tryReading([&] { return timeBetweenPhrase(entry.timeUnit, following); });
        }
        if (result && !*result)
            result = phraseTail();
    }
    if (tried && result && !*result)
        phraseMisses_.push_back(phraseMissHere());
    return result;
}

LineParser::PhraseMiss LineParser::phraseMissHere() const
{
    // Only whether a word is a stop word matters, not how often or in which order it was added.
    std::vector<std::string> stops = stopWords_;
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    return PhraseMiss{p_,
                      sawValue_,
                      lastWasPercent_,
                      p_ > 0 ? roles_[static_cast<std::size_t>(p_ - 1)] : std::nullopt,
                      assignments_.size(),
                      std::move(stops)};
}

MaybeValue LineParser::listStatisticPhrase(const std::string &w)
{
    ParserAttempt snapshot(*this);
    eat({w}, Role::keyword);
    eat({"of"}, Role::keyword);
    auto values = list({});
    if (!values) {
        if (isNestingFailure(values.error()))
            return std::move(values).failure();
        snapshot.restore();
        return std::optional<Value>();
    }
    DEVEV_TRY(result, stat(statisticName(w), *values));
    return result;
}

MaybeValue LineParser::phraseTail()
{
    if (sawValue_)
        return std::optional<Value>();
    // Only word tokens have a lower-cased text.
    auto wordIs = [&](std::int64_t index, std::string_view expected) {
        if (index >= tokenCount())
            return false;
        const std::string &w = *lower_[static_cast<std::size_t>(index)];
        return w.size() == expected.size() && w == expected;
    };
    // A place is one to three words, or "UTC+5": "time" must follow within three tokens.
    if (wordIs(p_ + 1, "time") || wordIs(p_ + 2, "time") || wordIs(p_ + 3, "time")) {
        DEVEV_TRY(placeTime, placeTimePhrase());
        if (placeTime)
            return placeTime;
    }
    // A unit read before "in" starts the line or follows a token no rule has read, and spans at
    // most seven tokens (four words and a power such as "^ - 2").
    if (p_ > 0 && roles_[static_cast<std::size_t>(p_ - 1)])
        return std::optional<Value>();
    for (std::int64_t i = p_ + 1; i <= p_ + 7; ++i) {
        if (wordIs(i, "in"))
            return unitInPhrase();
    }
    return std::optional<Value>();
}

MaybeValue LineParser::placeTimePhrase()
{
    auto timeAt = [&](std::int64_t index) {
        const std::string *w = word(index);
        return w && *w == "time";
    };
    auto place = zoneAt(p_);
    if (!place || place->end >= tokenCount() || !timeAt(place->end) || !isBoundary(place->end + 1))
        return std::optional<Value>();
    markRange(p_, place->end, Role::unit);
    mark(place->end, Role::keyword);
    p_ = place->end + 1;
    const ZonedTime here{now(), env_.ctx.calendar.timeZone(), "", 0};
    return Value(convertZone(here, place->zone, place->label));
}

// Called by the tail for a word that starts the line or follows a token without a role.
MaybeValue LineParser::unitInPhrase()
{
    // Reading a unit notes whether "pt" was read: the note is kept only for a reading that is
    // taken, so that a reading that does not apply leaves no trace.
    const bool usedPtBefore = usedPt_;
    auto unit = unitTermAt(p_);
    const bool readPt = usedPt_;
    usedPt_ = usedPtBefore;
    const std::int64_t in = unit ? unit->second : 0;
    const std::string *inWord = word(in);
    if (!unit || !inWord || *inWord != "in")
        return std::optional<Value>();
    // "days in march" is not "unit in value".
    if (const std::string *after = word(in + 1); after && WordTables::months().contains(*after))
        return std::optional<Value>();

    const std::int64_t start = p_;
    const CompoundUnit &from = unit->first;
    auto isSingleCurrency = [](const CompoundUnit &u) {
        const UnitDef *single = u.single();
        return single && single->isCurrency();
    };

    // "USD in EUR": what one of the first currency is worth in the second.
    if (isSingleCurrency(from)) {
        auto target = unitExprAt(in + 1);
        if (target && isBoundary(target->second) && isSingleCurrency(target->first)) {
            markUnitTokens(start, in);
            mark(in, Role::op);
            markUnitTokens(in + 1, target->second);
            p_ = target->second;
            sawValue_ = true;
            DEVEV_TRY(converted, convert(Value(Quantity(1, from)), target->first, "in"));
            return converted;
        }
        usedPt_ = usedPtBefore;
    }

    // "km in 5 miles": the value after "in" shown in the unit before it.
    NestingGuard guard(*this);
    if (guard.tooDeep())
        return fail(tooDeeplyNested());
    return attempt(*this, [&]() -> MaybeValue {
        usedPt_ = usedPt_ || readPt;
        markUnitTokens(start, in);
        mark(in, Role::op);
        p_ = in + 1;
        sawValue_ = true;
        DEVEV_TRY(value, parseAdditive());
        DEVEV_TRY(converted, convert(value, from, "to"));
        return converted;
    });
}

Parse<Value> LineParser::expressionBefore(std::initializer_list<std::string_view> stops)
{
    StopWordsScope scope(*this, stops);
    return parseAdditive();
}

} // namespace devev
