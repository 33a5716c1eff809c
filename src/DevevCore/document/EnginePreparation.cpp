#include "document/EnginePreparation.h"

#include "formatting/DateFormats.h"
#include "money/Currencies.h"
#include "parser/WordTables.h"
#include "platform/Calendar.h"
#include "support/Text.h"
#include "units/Units.h"
#include "zones/Zones.h"

#include <memory>
#include <string>
#include <unicode/datefmt.h>
#include <vector>

namespace devev {

namespace {

// One formatter of each pattern the answers use, in the calendar's locale (en_US without one)
// and zone.
std::vector<std::unique_ptr<icu::DateFormat>> formattersOf(const platform::Calendar &calendar)
{
    const platform::Locale locale = calendar.locale().value_or(platform::Locale("en_US"));
    std::vector<std::unique_ptr<icu::DateFormat>> formatters;
    for (const auto pattern :
         {dateformats::Pattern::weekdayDate, dateformats::Pattern::weekdayDateTime,
          dateformats::Pattern::shortTime, dateformats::Pattern::mediumTime})
        formatters.push_back(dateformats::make(pattern, locale, calendar, calendar.timeZone()));
    return formatters;
}

// ICU loads a locale's calendar and formatting data on first use and keeps it for the process:
// one calendar operation of each kind and one formatter of each pattern load it here.
void loadCalendarData()
{
    const platform::Calendar calendar(platform::TimeZone::utc(), platform::Locale("en_US"));
    const auto instant = calendar.instant({2024, 6, 5, 10, 0, 0});
    if (!instant)
        return;
    (void)calendar.fields(*instant);
    (void)calendar.adding(platform::CalendarUnit::month, 1, *instant);
    (void)calendar.difference(platform::CalendarUnit::day, *instant, *instant);
    (void)calendar.startOfDay(*instant);
    (void)calendar.weekdayName(*instant);
    for (const auto &format : formattersOf(calendar))
        (void)dateformats::text(format.get(), *instant);
}

} // namespace

void prepareDateFormats(const platform::Calendar &calendar)
{
    (void)formattersOf(calendar);
}

void prepareEngine()
{
    // Each of these is built once, by a thread-safe one-time initialisation, and only read
    // afterwards; the unit registry is only built here, never read, because the main thread may
    // add currency units to it afterwards.
    Units::loaded();
    Currencies::codeSet();
    Currencies::cryptoCodes();
    Currencies::wordLikeCodes();
    Currencies::wordLikeCrypto();
    Currencies::words();
    Currencies::symbols();
    for (const auto *table :
         {&WordTables::conversionWords(), &WordTables::triggerWords(), &WordTables::operatorWords(),
          &WordTables::reserved(), &WordTables::comparisons(), &WordTables::specialTargetWords(),
          &WordTables::boundaryWords(), &WordTables::decimalPlacesWords()})
        (void)table;
    (void)WordTables::months();
    (void)WordTables::weekdays();
    (void)text::graphemeCount("Tokyo");
    // The place table, and the zone of one place with it.
    const std::vector<std::string> place{"Tokyo"};
    (void)Zones::match(place);
    loadCalendarData();
}

} // namespace devev
