#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace devev::platform {

// A time zone, shared and immutable. Two zones are equal when their identifiers are equal.
class TimeZone
{
public:
    // The zone for an ICU zone object; the zone takes ownership.
    explicit TimeZone(std::unique_ptr<icu::TimeZone> zone);

    static TimeZone utc();

    const std::string &identifier() const { return identifier_; }
    const icu::TimeZone &icuZone() const { return *zone_; }

    bool operator==(const TimeZone &other) const { return identifier_ == other.identifier_; }

private:
    std::shared_ptr<const icu::TimeZone> zone_;
    std::string identifier_;
};

} // namespace devev::platform
