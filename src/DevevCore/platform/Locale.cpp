/*
 * Answers date pattern and weekday name queries from ICU and remembers the results in data shared
 * by all copies of a Locale. Patterns are looked up and built under a mutex, one skeleton at a
 * time, while the weekday names are filled in together by a single guarded call. Failures are
 * remembered as well, so a query that found nothing is not tried again.
 */
#include "platform/Locale.h"

#include <array>
#include <map>
#include <mutex>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>

namespace devev::platform {

// Loaded on first use; the generator is not thread-safe, so one mutex guards it and the patterns
// it has given.
struct Locale::DateData
{
    std::mutex patternMutex;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    // Tells a generator that could not be created from one not yet asked for; both leave the
    // pointer null.
    bool generatorFailed = false;
    // An entry without a value records that the skeleton gave no pattern. The transparent
    // comparison lets a string_view be looked up without building a string.
    std::map<std::string, std::optional<std::string>, std::less<>> patterns;

    std::once_flag namesOnce;
    std::array<std::string, 8> weekdayNames;
};

// The identifier is kept as given and only ICU gets the canonical form, so two spellings of one
// locale compare as different.
Locale::Locale(const std::string &identifier)
    : identifier_(identifier)
    , locale_(icu::Locale::createCanonical(identifier.c_str()))
    , dateData_(std::make_shared<DateData>())
{ }

Locale Locale::current()
{
    return Locale(icu::Locale::getDefault().getName());
}

std::optional<std::string> Locale::datePattern(std::string_view skeleton) const
{
    std::lock_guard lock(dateData_->patternMutex);
    if (auto found = dateData_->patterns.find(skeleton); found != dateData_->patterns.end())
        return found->second;
    if (!dateData_->generator && !dateData_->generatorFailed) {
        UErrorCode status = U_ZERO_ERROR;
        dateData_->generator.reset(icu::DateTimePatternGenerator::createInstance(locale_, status));
        if (U_FAILURE(status))
            dateData_->generator.reset();
        dateData_->generatorFailed = !dateData_->generator;
    }
    std::optional<std::string> pattern;
    if (dateData_->generator) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString best = dateData_->generator->getBestPattern(
            icu::UnicodeString::fromUTF8(
                icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size()))),
            status);
        if (U_SUCCESS(status) && !best.isEmpty()) {
            std::string text;
            best.toUTF8String(text);
            pattern = std::move(text);
        }
    }
    dateData_->patterns.emplace(std::string(skeleton), pattern);
    return pattern;
}

const std::string &Locale::weekdayName(int weekday) const
{
    std::call_once(dateData_->namesOnce, [this] {
        UErrorCode status = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(locale_, "gregorian", status);
        // Returning normally still completes the once_flag, so the names then stay empty for good.
        if (U_FAILURE(status))
            return;
        int32_t count = 0;
        const icu::UnicodeString *names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT,
                                                              icu::DateFormatSymbols::WIDE);
        // ICU's array is indexed by UCAL_SUNDAY (1) … UCAL_SATURDAY (7), index 0 empty.
        for (int32_t day = 1; day < count && day < 8; ++day)
            names[day].toUTF8String(dateData_->weekdayNames[static_cast<std::size_t>(day)]);
    });
    // The result is a reference, so the empty answer needs a string that outlives the call.
    static const std::string none;
    if (weekday < 1 || weekday > 7)
        return none;
    return dateData_->weekdayNames[static_cast<std::size_t>(weekday)];
}

} // namespace devev::platform
