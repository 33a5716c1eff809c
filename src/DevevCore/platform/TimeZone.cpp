#include "platform/TimeZone.h"

#include <unicode/timezone.h>

namespace devev::platform {

TimeZone::TimeZone(std::unique_ptr<icu::TimeZone> zone)
{
    icu::UnicodeString id;
    zone->getID(id);
    id.toUTF8String(identifier_);
    zone_ = std::shared_ptr<const icu::TimeZone>(zone.release());
}

TimeZone TimeZone::utc()
{
    return TimeZone(std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone()));
}

} // namespace devev::platform
