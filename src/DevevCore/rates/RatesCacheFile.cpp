#include "rates/RatesCacheFile.h"

#include "money/RatesStoredForm.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace devev::ratescache {

namespace {

using Json = nlohmann::json;

// Whole numbers up to 2^53 are written without a fractional part ("1717581600", "150"), the way
// the file has always been written; other numbers keep their shortest form.
constexpr double largestExactWhole = 9007199254740992.0;

// False when a number is not finite: JSON has no form for it.
bool writeWholeNumbersAsIntegers(Json &value)
{
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            return false;
        if (number == std::trunc(number) && std::fabs(number) <= largestExactWhole
            && !(number == 0 && std::signbit(number))) {
            value = static_cast<std::int64_t>(number);
        }
        return true;
    }
    if (value.is_structured()) {
        for (auto &element : value) {
            if (!writeWholeNumbersAsIntegers(element))
                return false;
        }
    }
    return true;
}

std::optional<Json> parse(std::string_view bytes)
{
    Json document = Json::parse(bytes, nullptr, false);
    if (document.is_discarded())
        return std::nullopt;
    return document;
}

// Absent when the key is missing or null; a present value must be a table.
template<class Table, class Decoder>
bool readOptional(const Json &object, const char *key, Decoder decode, std::optional<Table> &out)
{
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    out = decode(*found);
    return out.has_value();
}

} // namespace

std::optional<std::string> encode(const Contents &contents)
{
    Json file = Json::object();
    if (contents.crypto)
        file["crypto"] = ratesstore::encode(*contents.crypto);
    if (contents.fiat)
        file["fiat"] = ratesstore::encode(*contents.fiat);
    if (!writeWholeNumbersAsIntegers(file))
        return std::nullopt;
    return file.dump();
}

std::optional<Contents> decode(std::string_view bytes)
{
    auto document = parse(bytes);
    if (!document || !document->is_object())
        return std::nullopt;
    Contents contents;
    if (!readOptional(*document, "fiat", ratesstore::decodeRates, contents.fiat)
        || !readOptional(*document, "crypto", ratesstore::decodeCrypto, contents.crypto)) {
        return std::nullopt;
    }
    if (!contents.fiat && !contents.crypto)
        return std::nullopt;
    return contents;
}

std::optional<RatesTable> decodeOlderForm(std::string_view bytes)
{
    auto document = parse(bytes);
    if (!document)
        return std::nullopt;
    return ratesstore::decodeRates(*document);
}

} // namespace devev::ratescache
