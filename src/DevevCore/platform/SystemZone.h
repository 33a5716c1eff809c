#pragma once

#include "platform/ZoneRules.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <unicode/basictz.h>
#include <unicode/tzrule.h>
#include <vector>

namespace devev::platform {

// An ICU time zone over the system's zone database: the calendar and the date formatters work
// with it as with ICU's own zones, but its offsets come from the system's compiled zone file,
// which the system keeps current, where ICU carries a copy of the rules as they were when it was
// released. Copies share the rules, so cloning it (as every calendar copy does) costs an
// allocation and a reference count.
class SystemZone final : public icu::BasicTimeZone
{
public:
    // The zone of the system's file for a zone identifier ("America/Mexico_City"); nothing when
    // the identifier is not a plain zone name or the system has no readable file for it.
    static std::unique_ptr<SystemZone> load(std::string_view identifier);

    SystemZone(const icu::UnicodeString &identifier, ZoneRules rules);

    const ZoneRules &rules() const { return shared_->rules; }

    SystemZone *clone() const override;
    bool operator==(const icu::TimeZone &other) const override;
    int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek,
                      int32_t millis, UErrorCode &status) const override;
    int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek,
                      int32_t millis, int32_t monthLength, UErrorCode &status) const override;
    void getOffset(UDate date, UBool local, int32_t &rawOffset, int32_t &dstOffset,
                   UErrorCode &status) const override;
    void getOffsetFromLocal(UDate date, UTimeZoneLocalOption nonExistingTimeOpt,
                            UTimeZoneLocalOption duplicatedTimeOpt, int32_t &rawOffset,
                            int32_t &dstOffset, UErrorCode &status) const override;
    // The rules come from the file; a zone of the system's database never changes its offset.
    void setRawOffset(int32_t offsetMillis) override;
    int32_t getRawOffset() const override;
    UBool useDaylightTime() const override;
    UBool inDaylightTime(UDate date, UErrorCode &status) const override;
    UBool hasSameRules(const icu::TimeZone &other) const override;
    UBool getNextTransition(UDate base, UBool inclusive,
                            icu::TimeZoneTransition &result) const override;
    UBool getPreviousTransition(UDate base, UBool inclusive,
                                icu::TimeZoneTransition &result) const override;
    int32_t countTransitionRules(UErrorCode &status) const override;
    void getTimeZoneRules(const icu::InitialTimeZoneRule *&initial,
                          const icu::TimeZoneRule *trsrules[], int32_t &trscount,
                          UErrorCode &status) const override;

    static UClassID getStaticClassID();
    UClassID getDynamicClassID() const override;

private:
    struct Shared
    {
        ZoneRules rules;
        // ICU's rule objects for `getTimeZoneRules`, made on the first call only: nothing on
        // the calendar's path asks for them.
        mutable std::once_flag madeRuleObjects;
        mutable std::unique_ptr<icu::InitialTimeZoneRule> initialRule;
        mutable std::vector<std::unique_ptr<icu::TimeArrayTimeZoneRule>> transitionRules;
    };

    SystemZone(const SystemZone &other) = default;
    void makeRuleObjects() const;

    std::shared_ptr<const Shared> shared_;
};

} // namespace devev::platform
