#pragma once

#include "money/RatesTable.h"

#include <optional>
#include <string>
#include <string_view>

// The rates cache "rates.json": one compact JSON object {"crypto": …, "fiat": …} with sorted keys
// and instants as seconds since 1970; either table may be missing. An older form held a bare fiat
// table at the top level; it is still read.
namespace devev::ratescache {

struct Contents
{
    std::optional<RatesTable> fiat;
    std::optional<CryptoTable> crypto;
};

// The file's bytes, or nothing when a table holds a number JSON cannot carry.
std::optional<std::string> encode(const Contents &contents);

// The tables of the current form; nothing when the bytes are not that form (not JSON, not an
// object, a present key whose value is neither null nor a table) or hold neither table.
std::optional<Contents> decode(std::string_view bytes);

// The table of the older form: the whole file one fiat table.
std::optional<RatesTable> decodeOlderForm(std::string_view bytes);

} // namespace devev::ratescache
