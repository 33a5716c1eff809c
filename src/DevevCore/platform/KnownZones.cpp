#include "platform/TimeZone.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/ures.h>
#include <unordered_map>

// The list of known places. ICU's list of canonical locations is the right set (one identifier
// per place, no legacy aliases, no Etc/ zones), but ICU 72 names each place by its CLDR
// identifier, which keeps names the time zone database has since replaced ("Asia/Calcutta",
// "Asia/Saigon", "Europe/Kiev"). The database's own links, which ICU ships in its "zoneinfo64"
// data, tell the current name: a canonical identifier that the database links to another
// identifier of the same place was renamed, and the link's target is the current name. A link to
// an identifier of another place ("Europe/Oslo" → "Europe/Berlin", zones merged because their
// clocks agree since 1970) is no rename, and the place keeps its own name.

namespace devev::platform {

namespace {

constexpr std::array<std::string_view, 10> geographicRegions{
    "Africa/",   "America/",   "Antarctica/", "Arctic/", "Asia/",
    "Atlantic/", "Australia/", "Europe/",     "Indian/", "Pacific/"};

bool isGeographic(std::string_view identifier)
{
    return std::any_of(geographicRegions.begin(), geographicRegions.end(),
                       [&](std::string_view region) { return identifier.starts_with(region); });
}

std::string utf8(const icu::UnicodeString &text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

struct ResourceCloser
{
    void operator()(UResourceBundle *bundle) const { ures_close(bundle); }
};
using Resource = std::unique_ptr<UResourceBundle, ResourceCloser>;

// The database's links: identifier → the identifier it links to; empty when ICU's data cannot
// be read (then every place keeps its CLDR name).
std::unordered_map<std::string, std::string> databaseLinks()
{
    std::unordered_map<std::string, std::string> links;
    UErrorCode status = U_ZERO_ERROR;
    Resource top(ures_openDirect(nullptr, "zoneinfo64", &status));
    Resource names(ures_getByKey(top.get(), "Names", nullptr, &status));
    Resource zones(ures_getByKey(top.get(), "Zones", nullptr, &status));
    if (U_FAILURE(status))
        return links;
    const int32_t count = ures_getSize(names.get());
    if (ures_getSize(zones.get()) != count)
        return links;
    auto nameAt = [&](int32_t index) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        int32_t length = 0;
        const UChar *name = ures_getStringByIndex(names.get(), index, &length, &nameStatus);
        return U_SUCCESS(nameStatus) ? utf8(icu::UnicodeString(name, length)) : std::string();
    };
    for (int32_t index = 0; index < count; ++index) {
        UErrorCode zoneStatus = U_ZERO_ERROR;
        Resource zone(ures_getByIndex(zones.get(), index, nullptr, &zoneStatus));
        // A link is stored as the index of the zone it links to.
        if (U_FAILURE(zoneStatus) || ures_getType(zone.get()) != URES_INT)
            continue;
        const int32_t target = ures_getInt(zone.get(), &zoneStatus);
        if (U_SUCCESS(zoneStatus) && target >= 0 && target < count)
            links.emplace(nameAt(index), nameAt(target));
    }
    return links;
}

std::string canonicalOf(const std::string &identifier)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystemID = false;
    icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(identifier), canonical, isSystemID,
                                  status);
    return U_SUCCESS(status) ? utf8(canonical) : std::string();
}

} // namespace

std::vector<std::string> TimeZone::knownIdentifiers()
{
    std::vector<std::string> identifiers;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> locations(icu::TimeZone::createTimeZoneIDEnumeration(
        UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
    if (U_FAILURE(status) || !locations)
        return identifiers;
    const auto links = databaseLinks();
    while (const icu::UnicodeString *location = locations->snext(status)) {
        if (U_FAILURE(status))
            break;
        std::string identifier = utf8(*location);
        if (!isGeographic(identifier))
            continue;
        if (auto link = links.find(identifier); link != links.end() && isGeographic(link->second)
                                                && canonicalOf(link->second) == identifier) {
            identifier = link->second;
        }
        identifiers.push_back(std::move(identifier));
    }
    std::sort(identifiers.begin(), identifiers.end());
    identifiers.erase(std::unique(identifiers.begin(), identifiers.end()), identifiers.end());
    return identifiers;
}

} // namespace devev::platform
