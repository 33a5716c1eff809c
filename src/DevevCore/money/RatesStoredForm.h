#pragma once

#include "money/RatesTable.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>

// The keyed stored form of the rate tables, as the rates cache keeps them: objects whose keys are
// the field names, maps as objects from code to number, instants as seconds since 1970.
namespace devev::ratesstore {

nlohmann::json encode(const RatesTable &table);
nlohmann::json encode(const CryptoTable &table);

// Nothing when a required key is missing or a value has the wrong type. "source" of a fiat table
// may be missing (it is then absent); other keys are ignored.
std::optional<RatesTable> decodeRates(const nlohmann::json &stored);
std::optional<CryptoTable> decodeCrypto(const nlohmann::json &stored);

} // namespace devev::ratesstore
