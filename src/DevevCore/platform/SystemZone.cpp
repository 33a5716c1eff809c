/*
 * Loads a compiled zone file and answers ICU's time zone questions from it. A name is checked
 * before it becomes part of a path, the file is read whole, and ZoneRules parses the bytes; after
 * that a query turns ICU's milliseconds into whole seconds, asks the rules and scales the answer
 * back. The state sits behind one pointer that copies share, and stays unchanged after
 * construction except for ICU's rule objects, which are built once on demand. Queries that take a
 * status do no work when it already holds a failure.
 */
#include "platform/SystemZone.h"

#include "platform/CivilDays.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unicode/tztrans.h>
#include <unistd.h>

namespace devev::platform {

namespace {

constexpr const char *zoneDirectory = "/usr/share/zoneinfo/";
// Zone files are a few kilobytes; the largest of the database is well under this.
constexpr std::size_t maxZoneFileSize = 1 << 20;

// A zone identifier is a path below the zone directory: parts of letters, digits, "_", "-" and
// "+", joined by "/"; nothing that could leave the directory.
bool isPlainZoneName(std::string_view identifier)
{
    // The limit of 128 bytes also means that load can narrow the size to int32_t without loss.
    if (identifier.empty() || identifier.size() > 128)
        return false;
    std::size_t partLength = 0;
    for (const char c : identifier) {
        if (c == '/') {
            // An empty part is refused, which rules out a leading or doubled slash; the test after
            // the loop does the same for a trailing one.
            if (partLength == 0)
                return false;
            partLength = 0;
            continue;
        }
        // The dot is not in the set, so no part can be "." or "..", and a name such as Europe/../x
        // fails at its first dot.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                             || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+';
        // A hyphen may stand inside a part but not begin it: America/Port-au-Prince passes.
        if (!allowed || (partLength == 0 && c == '-'))
            return false;
        ++partLength;
    }
    return partLength != 0;
}

// The bytes of a zone file: a regular file of at most `maxZoneFileSize` bytes. (Read with one
// system call: the place table reads some four hundred of them.)
std::optional<std::string> readZoneFile(const std::string &path)
{
    // Never waited on: a pipe in a zone file's place is refused like any other non-file.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status = {};
    std::optional<std::string> bytes;
    // The checks look at the open descriptor and not at the path, so they hold for the very file
    // that is read below.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
        && static_cast<std::size_t>(status.st_size) <= maxZoneFileSize) {
        std::string content(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t filled = 0;
        // A read may give fewer bytes than asked for, so the next one goes on where it stopped. An
        // error, or an end of file before the stated size, leaves the content short, and then
        // nothing is returned.
        while (filled < content.size()) {
            const ssize_t got
                = ::read(descriptor, content.data() + filled, content.size() - filled);
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled == content.size())
            bytes = std::move(content);
    }
    ::close(descriptor);
    return bytes;
}

std::int64_t wholeSeconds(UDate millis)
{
    // ICU computes within about ±5.8 million years; anything beyond (or not a number) is held at
    // a bound far outside that span, where every zone keeps its last rule.
    constexpr double bound = 1e15;
    // Floor and not truncation, so that an instant before 1970 stays in its own second: -500 ms is
    // second -1, not 0.
    const double seconds = std::floor(millis / 1000.0);
    // Negated so that NaN, which fails every ordered comparison, ends at the lower bound too;
    // casting it to an integer would be undefined.
    if (!(seconds > -bound))
        return static_cast<std::int64_t>(-bound);
    return static_cast<std::int64_t>(std::min(seconds, bound));
}

// Whatever does not match the latter pattern exactly counts as before, a value with neither bit
// set included.
ZoneRules::Side sideOf(UTimeZoneLocalOption option)
{
    // The former/latter bits; a preference for standard or daylight time is not told apart.
    return (option & 0x0C) == UCAL_TZ_LOCAL_LATTER ? ZoneRules::Side::after
                                                   : ZoneRules::Side::before;
}

// ICU counts offsets in milliseconds and ZoneRules in seconds, hence the factor 1000 here and in
// the queries below.
icu::InitialTimeZoneRule ruleOf(const ZoneRules::Offset &offset)
{
    return icu::InitialTimeZoneRule(
        icu::UnicodeString::fromUTF8(icu::StringPiece(
            offset.abbreviation.data(), static_cast<int32_t>(offset.abbreviation.size()))),
        offset.standard * 1000, offset.daylight * 1000);
}

// The result is written only when a transition was found; otherwise it keeps what the caller had
// in it. ICU's setters copy the rules, so passing temporaries is fine.
bool transitionInto(const std::optional<ZoneRules::Transition> &found,
                    icu::TimeZoneTransition &result)
{
    if (!found)
        return false;
    result.setTime(static_cast<UDate>(found->at) * 1000.0);
    result.setFrom(ruleOf(found->before));
    result.setTo(ruleOf(found->after));
    return true;
}

} // namespace

// Gives nullptr as soon as a step fails. The name check has to come first, because the path is
// made by plain joining.
std::unique_ptr<SystemZone> SystemZone::load(std::string_view identifier)
{
    if (!isPlainZoneName(identifier))
        return nullptr;
    const auto bytes = readZoneFile(std::string(zoneDirectory) + std::string(identifier));
    if (!bytes)
        return nullptr;
    auto rules = ZoneRules::fromTzif(*bytes);
    if (!rules)
        return nullptr;
    return std::make_unique<SystemZone>(
        icu::UnicodeString::fromUTF8(
            icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size()))),
        std::move(*rules));
}

SystemZone::SystemZone(const icu::UnicodeString &identifier, ZoneRules rules)
    : icu::BasicTimeZone(identifier)
{
    // The rules go in through a non-const pointer, since the member that keeps them points to
    // const. Shared holds a once_flag, which can be neither copied nor moved, so it is created in
    // place.
    auto shared = std::make_shared<Shared>();
    shared->rules = std::move(rules);
    shared_ = std::move(shared);
}

// Copies the ICU base with its identifier and adds one reference to the shared state, so a clone
// also sees rule objects that were already made.
SystemZone *SystemZone::clone() const
{
    return new SystemZone(*this);
}

// Asks for the same identifier as well as the same rules. Comparing the pointers first settles it
// for clones without going through the rules.
bool SystemZone::operator==(const icu::TimeZone &other) const
{
    const auto *zone = dynamic_cast<const SystemZone *>(&other);
    return zone && icu::TimeZone::operator==(other)
           && (zone->shared_ == shared_ || zone->shared_->rules == shared_->rules);
}

// The month length is not used by the other overload, so 0 will do.
int32_t SystemZone::getOffset(uint8_t era, int32_t year, int32_t month, int32_t day,
                              uint8_t dayOfWeek, int32_t millis, UErrorCode &status) const
{
    return getOffset(era, year, month, day, dayOfWeek, millis, 0, status);
}

int32_t SystemZone::getOffset(uint8_t era, int32_t year, int32_t month, int32_t day,
                              uint8_t /*dayOfWeek*/, int32_t millis, int32_t /*monthLength*/,
                              UErrorCode &status) const
{
    if (U_FAILURE(status))
        return 0;
    // Months count from 0 here. ICU's thirteenth month, which some other calendars have, is
    // refused as well.
    if (month < UCAL_JANUARY || month > UCAL_DECEMBER) {
        status = U_ILLEGAL_ARGUMENT_ERROR;
        return 0;
    }
    // Years of era 0 count backwards: 1 BC is year 0 and 44 BC is -43. The 64-bit 1 keeps the
    // subtraction from overflowing for the lowest int32_t.
    const std::int64_t extendedYear = era == 0 ? 1 - std::int64_t{year} : year;
    // The fields are taken as wall-clock time, so the sum is not a UTC instant and must go through
    // the wall-time lookup. A part of a second is dropped.
    const std::int64_t local
        = civil::daysFromCivil(extendedYear, month + 1, day) * civil::secondsPerDay + millis / 1000;
    return shared_->rules.offsetAtWallTime(local, ZoneRules::Side::before, ZoneRules::Side::after)
               .total()
           * 1000;
}

// The flag tells whether the date is wall-clock time or UTC. The two offsets are given apart, and
// their sum is the full distance from UTC.
void SystemZone::getOffset(UDate date, UBool local, int32_t &rawOffset, int32_t &dstOffset,
                           UErrorCode &status) const
{
    if (U_FAILURE(status))
        return;
    // A wall-clock time that a change skips reads with the offset before it, one that a change
    // repeats with the offset after it, as for ICU's own zones.
    const ZoneRules::Offset offset
        = local ? shared_->rules.offsetAtWallTime(wholeSeconds(date), ZoneRules::Side::before,
                                                  ZoneRules::Side::after)
                : shared_->rules.offsetAt(wholeSeconds(date));
    rawOffset = offset.standard * 1000;
    dstOffset = offset.daylight * 1000;
}

// Here the caller picks the side for skipped and repeated times separately. When clocks go from
// 02:00 to 03:00, 02:30 is skipped, and the first option decides which offset it is read with.
void SystemZone::getOffsetFromLocal(UDate date, UTimeZoneLocalOption nonExistingTimeOpt,
                                    UTimeZoneLocalOption duplicatedTimeOpt, int32_t &rawOffset,
                                    int32_t &dstOffset, UErrorCode &status) const
{
    if (U_FAILURE(status))
        return;
    const ZoneRules::Offset offset = shared_->rules.offsetAtWallTime(
        wholeSeconds(date), sideOf(nonExistingTimeOpt), sideOf(duplicatedTimeOpt));
    rawOffset = offset.standard * 1000;
    dstOffset = offset.daylight * 1000;
}

// ICU declares this pure virtual, so a body is needed; a call leaves the zone as it is.
void SystemZone::setRawOffset(int32_t /*offsetMillis*/) { }

int32_t SystemZone::getRawOffset() const
{
    return shared_->rules.currentStandardOffset() * 1000;
}

UBool SystemZone::useDaylightTime() const
{
    return shared_->rules.observesDaylightSaving();
}

UBool SystemZone::inDaylightTime(UDate date, UErrorCode &status) const
{
    if (U_FAILURE(status))
        return false;
    // A negative daylight part counts too, since the test is for anything but zero.
    return shared_->rules.offsetAt(wholeSeconds(date)).daylight != 0;
}

// The identifier plays no part, so two names with equal rules match. A zone of another class gives
// false whatever its offsets.
UBool SystemZone::hasSameRules(const icu::TimeZone &other) const
{
    const auto *zone = dynamic_cast<const SystemZone *>(&other);
    return zone && (zone->shared_ == shared_ || zone->shared_->rules == shared_->rules);
}

UBool SystemZone::getNextTransition(UDate base, UBool inclusive,
                                    icu::TimeZoneTransition &result) const
{
    // Take a change at second 100 and a base of 100500 ms: the whole second is 100, and passing
    // inclusive on would give back a change that already lies before the base.
    const double seconds = base / 1000.0;
    const std::int64_t whole = wholeSeconds(base);
    // A base inside a second is past that second's start.
    return transitionInto(shared_->rules.nextTransition(whole, inclusive && whole == seconds),
                          result);
}

UBool SystemZone::getPreviousTransition(UDate base, UBool inclusive,
                                        icu::TimeZoneTransition &result) const
{
    // The opposite case of getNextTransition: with a base of 100500 ms, a change at second 100
    // lies before it and must be found even when inclusive is false.
    const double seconds = base / 1000.0;
    const std::int64_t whole = wholeSeconds(base);
    return transitionInto(shared_->rules.previousTransition(whole, inclusive || whole != seconds),
                          result);
}

// Writes mutable members of the shared state, which copies on several threads may reach at once;
// call_once lets one of them build while the others wait. Nothing here touches the objects
// afterwards, so pointers to them hold as long as some copy of the zone lives.
void SystemZone::makeRuleObjects() const
{
    std::call_once(shared_->madeRuleObjects, [&] {
        const ZoneRules &rules = shared_->rules;
        shared_->initialRule
            = std::make_unique<icu::InitialTimeZoneRule>(ruleOf(rules.initialOffset()));
        // One rule per distinct offset and name, with the instants the zone enters it.
        std::map<std::tuple<std::int32_t, std::int32_t, std::string_view>, std::vector<UDate>>
            starts;
        for (const ZoneRules::Transition &transition : rules.transitions()) {
            // Changes into the same offsets and name gather under one key, so a zone that enters
            // EDT each spring gets one rule with many instants.
            starts[{transition.after.standard, transition.after.daylight,
                    transition.after.abbreviation}]
                .push_back(static_cast<UDate>(transition.at) * 1000.0);
        }
        for (const auto &[key, times] : starts) {
            const auto &[standard, daylight, name] = key;
            // ICU's rule copies the instants, so they may come from the local map. UTC_TIME marks
            // them as UTC rather than wall-clock times.
            shared_->transitionRules.push_back(std::make_unique<icu::TimeArrayTimeZoneRule>(
                icu::UnicodeString::fromUTF8(
                    icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))),
                standard * 1000, daylight * 1000, times.data(), static_cast<int32_t>(times.size()),
                icu::DateTimeRule::UTC_TIME));
        }
    });
}

int32_t SystemZone::countTransitionRules(UErrorCode &status) const
{
    if (U_FAILURE(status))
        return 0;
    // The count is known only once the transitions are grouped, so the objects are built here too.
    // The initial rule is not counted.
    makeRuleObjects();
    return static_cast<int32_t>(shared_->transitionRules.size());
}

// The count comes in as the room in the array and goes out as the number of entries filled. The
// rules stay owned by the shared state: the caller must not delete them or use them after the last
// copy of the zone is gone.
void SystemZone::getTimeZoneRules(const icu::InitialTimeZoneRule *&initial,
                                  const icu::TimeZoneRule *trsrules[], int32_t &trscount,
                                  UErrorCode &status) const
{
    if (U_FAILURE(status))
        return;
    makeRuleObjects();
    initial = shared_->initialRule.get();
    // A negative count means no room. It is raised to 0 before the cast, which would otherwise
    // make it a huge size.
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max(trscount, 0)),
                                             shared_->transitionRules.size());
    for (std::size_t i = 0; i < count; ++i)
        trsrules[i] = shared_->transitionRules[i].get();
    trscount = static_cast<int32_t>(count);
}

UClassID SystemZone::getStaticClassID()
{
    // Only the address matters, as ICU's mark of the class; the value is not read.
    static char classID = 0;
    return static_cast<UClassID>(&classID);
}

UClassID SystemZone::getDynamicClassID() const
{
    return getStaticClassID();
}

} // namespace devev::platform
