#pragma once

#include "platform/TimeZone.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace devev {

// Time zones and place names in words: the first one to three words of "3pm London to Tokyo",
// "time in new york" or "9:00 PST in CET" become a time zone and the label shown after a time in
// it. The line parser's place reading calls `match` with the word tokens at a position (at most
// three, as written) and handles "UTC"/"GMT" with an hour offset itself (UTC+5).
//
// The tables are built once, on first use (safe if two threads get there together), and only
// read afterwards; the zone of a place is made on its first match, once, so a match after that
// costs a few table lookups.
namespace Zones {

struct Match
{
    platform::TimeZone zone;
    // The name to show after a time in this zone: the abbreviation as written ("PST"); a short
    // place name in capitals ("NYC", "UK"); else the words as written with their first letters
    // in capitals ("New York", "San FRANCISCO").
    std::string label;
    // How many of the given words the match used, 1 to 3.
    std::int64_t length = 0;
};

// The zone named by the first words: an abbreviation (the first word exactly as written: "PST"
// matches, "pst" does not) as a fixed offset with no daylight saving, else the longest place
// name among the first three words, compared in lower case. Nothing for no words or no name.
std::optional<Match> match(std::span<const std::string> words);

// The tables behind `match`, read only. Abbreviations (upper case) give hours from UTC;
// aliases and cities map lower-case place names to zone identifiers; excluded names are place
// names the zone database yields that are words first ("center", "wake", "petersburg").
const std::unordered_map<std::string, double> &abbreviations();
const std::unordered_map<std::string, std::string> &aliases();
const std::unordered_set<std::string> &excluded();
const std::unordered_map<std::string, std::string> &cities();

} // namespace Zones

} // namespace devev
