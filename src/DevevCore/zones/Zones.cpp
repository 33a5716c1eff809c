/*
 * Turns the leading words of a phrase into a time zone and a display label. Matching tries a table
 * of fixed-offset abbreviations first, then looks up phrases of three, two and one words in a city
 * table. The city table starts from the platform's zone identifiers, drops excluded names, and
 * then takes in the aliases, which win over what is there. The tables are function-local statics
 * that depend on one another, so the first lookup builds what it needs. After that only the zones
 * of single places are still filled in, each under its own once-flag.
 */
#include "zones/Zones.h"

#include "support/Text.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <tuple>
#include <unicode/locid.h>
#include <utility>
#include <vector>

namespace devev::Zones {

namespace {

// Zone abbreviations with their hours from UTC. They come from this table alone: ICU's legacy
// three-letter identifiers mean other zones ("BST" is Bangladesh there, British Summer Time
// here).
const std::unordered_map<std::string, double> &abbreviationTable()
{
    // The static is initialised by the lambda on the first call, and C++ makes other threads wait
    // until it is done. The returned reference stays valid for the rest of the program's normal
    // run.
    static const std::unordered_map<std::string, double> table = [] {
        std::unordered_map<std::string, double> hours;
        // Each name has one meaning here even where the world uses several: IST is 5.5 and CST is
        // -6. Offsets are doubles because of the half hours.
        const std::vector<std::pair<double, std::vector<const char *>>> groups = {
            {0, {"GMT", "UTC", "UT", "Z", "WET"}},
            {1, {"WEST", "BST", "CET"}},
            {2, {"CEST", "EET"}},
            {3, {"EEST", "MSK"}},
            {4, {"GST"}},
            {5, {"PKT"}},
            {5.5, {"IST"}},
            {7, {"ICT", "WIB"}},
            {8, {"HKT", "SGT", "AWST", "PHT"}},
            {9, {"JST", "KST"}},
            {9.5, {"ACST"}},
            {10, {"AEST"}},
            {10.5, {"ACDT"}},
            {11, {"AEDT"}},
            {12, {"NZST"}},
            {13, {"NZDT"}},
            {-3, {"ADT", "BRT", "ART"}},
            {-3.5, {"NST"}},
            {-4, {"EDT", "AST"}},
            {-5, {"CDT", "EST"}},
            {-6, {"MDT", "CST"}},
            {-7, {"PDT", "MST"}},
            {-8, {"AKDT", "PST"}},
            {-9, {"AKST"}},
            {-10, {"HST"}},
        };
        for (const auto &[offset, names] : groups) {
            // emplace keeps an existing entry, so a name listed under two offsets would stay with
            // the first.
            for (const char *name : names)
                hours.emplace(name, offset);
        }
        return hours;
    }();
    return table;
}

// Place names the zone database does not yield, or yields for another zone.
const std::unordered_map<std::string, std::string> &aliasTable()
{
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> names;
        // Names must be in lower case with single spaces and have at most three words, because
        // that is the form in which match builds its lookup phrases. A longer or capitalised name
        // would never be found.
        const std::vector<std::pair<const char *, std::vector<const char *>>> groups = {
            {"America/New_York",
             {"nyc", "new york city", "boston", "washington", "washington dc", "dc", "miami",
              "atlanta", "philadelphia", "usa", "united states"}},
            {"America/Los_Angeles",
             {"la", "san francisco", "sf", "seattle", "san diego", "las vegas", "portland",
              "silicon valley"}},
            {"America/Chicago", {"dallas", "houston", "austin"}},
            {"America/Denver", {"salt lake city"}},
            {"America/Toronto", {"montreal", "ottawa", "canada"}},
            {"America/Mexico_City", {"mexico"}},
            {"America/Sao_Paulo", {"rio", "rio de janeiro", "brazil"}},
            {"America/Argentina/Buenos_Aires", {"argentina"}},
            {"America/Santiago", {"chile"}},
            {"America/Bogota", {"colombia"}},
            {"America/Lima", {"peru"}},
            {"Europe/London",
             {"edinburgh", "manchester", "uk", "united kingdom", "england", "britain"}},
            {"Europe/Dublin", {"ireland"}},
            {"Europe/Lisbon", {"portugal"}},
            {"Europe/Paris", {"france"}},
            {"Europe/Madrid", {"barcelona", "spain"}},
            {"Europe/Amsterdam", {"netherlands"}},
            {"Europe/Brussels", {"belgium"}},
            {"Europe/Berlin", {"munich", "frankfurt", "hamburg", "germany"}},
            {"Europe/Zurich", {"geneva", "switzerland"}},
            {"Europe/Rome", {"milan", "italy"}},
            {"Europe/Vienna", {"austria"}},
            {"Europe/Copenhagen", {"denmark"}},
            {"Europe/Oslo", {"norway"}},
            {"Europe/Stockholm", {"sweden"}},
            {"Europe/Helsinki", {"finland"}},
            {"Europe/Warsaw", {"poland"}},
            {"Europe/Athens", {"greece"}},
            {"Europe/Istanbul", {"turkey"}},
            {"Europe/Moscow", {"saint petersburg", "st petersburg", "russia"}},
            {"Africa/Cairo", {"egypt"}},
            {"Africa/Johannesburg", {"cape town", "south africa"}},
            {"Africa/Lagos", {"nigeria"}},
            {"Africa/Nairobi", {"kenya"}},
            {"Asia/Jerusalem", {"tel aviv", "israel"}},
            {"Asia/Dubai", {"abu dhabi", "uae"}},
            {"Asia/Kolkata",
             {"delhi", "new delhi", "mumbai", "bangalore", "bengaluru", "chennai", "india"}},
            {"Asia/Bangkok", {"thailand"}},
            {"Asia/Jakarta", {"indonesia"}},
            {"Asia/Ho_Chi_Minh", {"vietnam"}},
            {"Asia/Kuala_Lumpur", {"malaysia"}},
            {"Asia/Singapore", {"singapore"}},
            {"Asia/Manila", {"philippines"}},
            {"Asia/Hong_Kong", {"hong kong"}},
            {"Asia/Shanghai", {"beijing", "shenzhen", "china"}},
            {"Asia/Taipei", {"taiwan"}},
            {"Asia/Seoul", {"korea", "south korea"}},
            {"Asia/Tokyo", {"osaka", "kyoto", "japan"}},
            {"Australia/Sydney", {"canberra", "australia"}},
            {"Pacific/Auckland", {"wellington", "new zealand"}},
            {"Pacific/Honolulu", {"honolulu", "hawaii"}},
        };
        for (const auto &[identifier, places] : groups) {
            for (const char *place : places)
                names.emplace(place, identifier);
        }
        return names;
    }();
    return table;
}

// Entries must have the form placeName produces: lower case, spaces for underscores, hyphens kept,
// as in "ust-nera". Only names taken from zone identifiers are checked against this list, not
// aliases, so "petersburg" is dropped while "saint petersburg" still matches.
const std::unordered_set<std::string> &excludedTable()
{
    static const std::unordered_set<std::string> table{
        "wake",      "easter",  "troll",      "midway",    "truk",       "jersey",  "guernsey",
        "chatham",   "casey",   "davis",      "mawson",    "palmer",     "vostok",  "macquarie",
        "factory",   "knox",    "marengo",    "center",    "beulah",     "salem",   "monticello",
        "creston",   "regina",  "eucla",      "dili",      "ust-nera",   "ojinaga", "vevay",
        "tell city", "winamac", "petersburg", "vincennes", "louisville", "boise",   "nome"};
    return table;
}

// A place of the city table. Its zone is made on the place's first match, once (reading the
// system's zone file costs some microseconds, and a sheet names a handful of the four hundred
// places); nothing where the platform does not know the identifier.
struct Place
{
    explicit Place(std::string id)
        : identifier(std::move(id))
    { }

    const std::optional<platform::TimeZone> &zone() const
    {
        // The lookup result is kept even when it is empty, so an unknown identifier is not looked
        // up again. call_once lets two threads ask for the same place at the same time.
        std::call_once(made_, [this] { zone_ = platform::TimeZone::named(identifier); });
        return zone_;
    }

    const std::string identifier;

private:
    // Both members are mutable because the table holding the places is const, yet a zone is filled
    // in on first use. The once-flag also makes a Place impossible to copy or move.
    mutable std::once_flag made_;
    mutable std::optional<platform::TimeZone> zone_;
};

// Both maps have the same keys. The first is what cities() hands out, and the second holds the
// places whose zones match asks for.
struct CityTable
{
    std::unordered_map<std::string, std::string> identifiers;
    std::unordered_map<std::string, Place> places;
};

// The name of a zone identifier: the part after the last "/", "_" read as a space, in lower
// case ("America/Argentina/Buenos_Aires" is "buenos aires").
std::string placeName(const std::string &identifier)
{
    // Without a "/", rfind gives npos, and npos + 1 wraps to 0, so the whole identifier is taken
    // as the name.
    std::string name = identifier.substr(identifier.rfind('/') + 1);
    for (char &c : name) {
        if (c == '_')
            c = ' ';
    }
    return text::toLower(name);
}

const CityTable &cityTable()
{
    static const CityTable table = [] {
        CityTable built;
        for (const std::string &identifier : platform::TimeZone::knownIdentifiers()) {
            // Identifiers without a region, such as "EST", name no place, and the "Etc/" ones are
            // offsets: "Etc/GMT+5" would otherwise become a place called "gmt+5".
            if (identifier.find('/') == std::string::npos || identifier.starts_with("Etc/"))
                continue;
            std::string name = placeName(identifier);
            // When two identifiers end in the same name, the one listed first keeps it.
            // America/Indianapolis and America/Indiana/Indianapolis, for example, both give
            // "indianapolis".
            if (excludedTable().contains(name) || built.identifiers.contains(name))
                continue;
            built.identifiers.emplace(std::move(name), identifier);
        }
        // Aliases go in after the database names and overwrite them, so they can redirect a name
        // to another zone.
        for (const auto &[name, identifier] : aliasTable())
            built.identifiers.insert_or_assign(name, identifier);
        // This has to wait until the aliases are in, so that both maps agree on each identifier.
        // The piecewise form builds each Place directly inside the map, as it cannot be moved
        // there.
        for (const auto &[name, identifier] : built.identifiers)
            built.places.emplace(std::piecewise_construct, std::forward_as_tuple(name),
                                 std::forward_as_tuple(identifier));
        return built;
    }();
    return table;
}

// Fixed zones of the abbreviations, made once.
const std::unordered_map<std::string, platform::TimeZone> &abbreviationZones()
{
    static const std::unordered_map<std::string, platform::TimeZone> zones = [] {
        std::unordered_map<std::string, platform::TimeZone> made;
        for (const auto &[name, hours] : abbreviationTable()) {
            // Hours become whole seconds: 5.5 gives 19800 and -3.5 gives -12600. An abbreviation
            // whose fixed zone cannot be made is left out, so match goes on to treat it as a
            // possible place name.
            if (auto zone = platform::TimeZone::fixed(std::llround(hours * 3600)))
                made.emplace(name, std::move(*zone));
        }
        return made;
    }();
    return zones;
}

// The phrase is the lower-case lookup key and is used only for the short case. Longer labels are
// built from the words as written, which keeps the user's own capitals after the first letter.
std::string placeLabel(std::span<const std::string> words, const std::string &phrase)
{
    // Characters are counted as graphemes over the whole phrase: "rio" has 3 and becomes "RIO",
    // while "lima" has 4 and becomes "Lima".
    if (text::graphemeCount(phrase) < 4)
        return text::toUpper(phrase);
    std::string label;
    for (const std::string &word : words) {
        if (!label.empty())
            label.push_back(' ');
        // Cutting at a grapheme keeps a first letter of several bytes in one piece. The rest
        // starts at the size of the original letter, since its capital may take a different number
        // of bytes.
        const std::string_view first = text::firstGrapheme(word);
        label += text::toUpper(first);
        label += std::string_view(word).substr(first.size());
    }
    return label;
}

} // namespace

const std::unordered_map<std::string, double> &abbreviations()
{
    return abbreviationTable();
}

const std::unordered_map<std::string, std::string> &aliases()
{
    return aliasTable();
}

const std::unordered_set<std::string> &excluded()
{
    return excludedTable();
}

// Calling this builds the city table if needed but makes no zones.
const std::unordered_map<std::string, std::string> &cities()
{
    return cityTable().identifiers;
}

std::optional<Match> match(std::span<const std::string> words)
{
    // The abbreviation lookup reads the first word, which an empty span does not have.
    if (words.empty())
        return std::nullopt;
    const auto &fixedZones = abbreviationZones();
    // Abbreviations are tried before places and use one word only, so a first word such as "EST"
    // wins whatever follows it.
    if (auto found = fixedZones.find(words.front()); found != fixedZones.end())
        return Match{found->second, words.front(), 1};

    const auto &places = cityTable().places;
    // Longer phrases go first, so "new york city" is taken whole and not as "new york" with a word
    // left over. k is unsigned, and the loop stops when it reaches 0, before it could wrap.
    for (std::size_t k = std::min<std::size_t>(3, words.size()); k >= 1; --k) {
        const auto used = words.first(k);
        std::string phrase;
        for (const std::string &word : used) {
            if (!phrase.empty())
                phrase.push_back(' ');
            phrase += word;
        }
        phrase = text::toLower(phrase);
        const auto found = places.find(phrase);
        // A place whose zone the platform cannot supply is treated as not found, and the search
        // goes on with a shorter phrase.
        if (found == places.end() || !found->second.zone())
            continue;
        // The count tells the caller how many words to skip: "new york to" fails with three words,
        // matches with two, and returns 2.
        return Match{*found->second.zone(), placeLabel(used, phrase), static_cast<std::int64_t>(k)};
    }
    return std::nullopt;
}

} // namespace devev::Zones
