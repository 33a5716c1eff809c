/*
 * Turns the two rate tables into JSON objects and back. Encoding writes the fields under fixed
 * keys; decoding looks each key up with member(), whose null for a missing key the decode helpers
 * accept and answer with nothing, so absence and a wrong type fail alike. A table is built only
 * once all its required parts have been read. Decoding checks types, not values: whether the rates
 * make a valid table is left to isValid().
 */
#include "money/RatesStoredForm.h"

#include <nlohmann/json.hpp>

namespace devev::ratesstore {

namespace {

using Json = nlohmann::json;

Json encodeMap(const RateMap &values)
{
    // Starts as an explicit object, so an empty map is stored as {} and not as null, which
    // decodeMap() would refuse.
    Json object = Json::object();
    for (const auto &[code, value] : values)
        object[code] = value;
    return object;
}

const Json *member(const Json &object, const char *key)
{
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<RateMap> decodeMap(const Json *stored)
{
    if (!stored || !stored->is_object())
        return std::nullopt;
    RateMap values;
    for (const auto &[code, value] : stored->items()) {
        // One entry that is not a number refuses the whole map, where the readers of network
        // responses would skip just that entry. JSON true and false are not numbers here.
        if (!value.is_number())
            return std::nullopt;
        values.emplace(code, value.get<double>());
    }
    return values;
}

std::optional<Instant> decodeInstant(const Json *stored)
{
    if (!stored || !stored->is_number())
        return std::nullopt;
    return Instant(stored->get<double>());
}

std::optional<std::string> decodeText(const Json *stored)
{
    if (!stored || !stored->is_string())
        return std::nullopt;
    return stored->get<std::string>();
}

} // namespace

Json encode(const RatesTable &table)
{
    Json object = {
        {"base", table.base},
        {"rates", encodeMap(table.rates)},
        {"providerTimestamp", table.providerTimestamp.secondsSince1970},
        {"fetchedAt", table.fetchedAt.secondsSince1970},
    };
    // An absent source is left out altogether: stored as null it would make decodeRates() refuse
    // the table.
    if (table.source)
        object["source"] = *table.source;
    return object;
}

Json encode(const CryptoTable &table)
{
    return {
        {"pricesUSD", encodeMap(table.pricesUSD)},
        {"providerTimestamp", table.providerTimestamp.secondsSince1970},
        {"fetchedAt", table.fetchedAt.secondsSince1970},
        {"source", table.source},
    };
}

std::optional<RatesTable> decodeRates(const Json &stored)
{
    if (!stored.is_object())
        return std::nullopt;
    auto base = decodeText(member(stored, "base"));
    auto rates = decodeMap(member(stored, "rates"));
    auto provider = decodeInstant(member(stored, "providerTimestamp"));
    auto fetched = decodeInstant(member(stored, "fetchedAt"));
    if (!base || !rates || !provider || !fetched)
        return std::nullopt;
    std::optional<std::string> source;
    // A missing key leaves the source absent, but a key that is present must hold text.
    if (const Json *storedSource = member(stored, "source")) {
        source = decodeText(storedSource);
        if (!source)
            return std::nullopt;
    }
    return RatesTable{std::move(*base), std::move(*rates), *provider, *fetched, std::move(source)};
}

std::optional<CryptoTable> decodeCrypto(const Json &stored)
{
    if (!stored.is_object())
        return std::nullopt;
    auto prices = decodeMap(member(stored, "pricesUSD"));
    auto provider = decodeInstant(member(stored, "providerTimestamp"));
    auto fetched = decodeInstant(member(stored, "fetchedAt"));
    auto source = decodeText(member(stored, "source"));
    // The source is required here, because CryptoTable has no way to express an absent one.
    if (!prices || !provider || !fetched || !source)
        return std::nullopt;
    return CryptoTable{std::move(*prices), *provider, *fetched, std::move(*source)};
}

} // namespace devev::ratesstore
