// Places and time zones named in a line: "Tokyo", "new york city", "PST", "UTC+5".

#include "parser/LineParser.h"
#include "support/NumberText.h"
#include "zones/Zones.h"

#include <cmath>

namespace devev {

std::optional<LineParser::Place> LineParser::zoneAt(std::int64_t index) const
{
    std::vector<std::string> words;
    for (std::int64_t i = index; i < tokenCount() && words.size() < 3; ++i) {
        const Token &token = tok(i);
        if (token.kind != Token::Kind::word)
            break;
        words.push_back(token.text);
    }
    if (words.empty())
        return std::nullopt;
    // A variable shadows a place of the same name.
    if (variable(words.front()))
        return std::nullopt;
    auto match = Zones::match(words);
    if (!match)
        return std::nullopt;
    Place place{match->zone, match->label, index + match->length};

    // "UTC+5", "GMT-3.5": an hour offset written against the zone word.
    const std::string &first = words.front();
    if (first != "UTC" && first != "GMT")
        return place;
    const Token &sign = tok(place.end);
    const Token &hours = tok(place.end + 1);
    if (place.end + 1 >= tokenCount() || !(sign.isSym("+") || sign.isSym("-")) || sign.spaceBefore
        || hours.kind != Token::Kind::number || !(hours.number <= 14)) {
        return place;
    }
    const double h = hours.number;
    const double signedHours = sign.text == "+" ? h : -h;
    const auto seconds = static_cast<std::int32_t>(std::trunc(signedHours * 3600));
    const std::string amount = h == std::round(h) ? std::to_string(static_cast<std::int64_t>(h))
                                                  : numbertext::shortest(h);
    auto zone = platform::TimeZone::fixed(seconds);
    if (!zone)
        return place;
    place.zone = std::move(*zone);
    place.label = first + (sign.text == "+" ? "+" : "−") + amount;
    place.end += 2;
    return place;
}

} // namespace devev
