#pragma once

#include "money/Currencies.h"
#include "units/UnitDef.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace devev {

// The registry of every unit the calculator knows, and the dictionary through which typed words
// become units. Filled once, on first use, from the built-in table; afterwards it grows only by
// currency units. The build may run on any thread; afterwards, main thread only.
namespace Units {

using NameMap = std::unordered_map<std::string, UnitRef, Currencies::StringHash, std::equal_to<>>;

// Lengths in metres.
inline constexpr double inch = 0.0254;
inline constexpr double pixel = 0.0254 / 96;
inline constexpr double point = 0.0254 / 72;

// Builds the table on the first call; every reader below calls it.
bool loaded();

// Units by id; names as written; names lower-cased (two or more characters, collisions removed);
// names with a space (lower-cased) and the currency words.
const NameMap &byId();
const NameMap &exact();
const NameMap &folded();
const NameMap &phrases();
// Lower-cased names that two different units claimed while the table was built.
const std::unordered_set<std::string> &foldedCollisions();

// Registers a unit with its names (the table builder's tool). An absent symbol is the id, an
// absent singular the symbol, an absent plural the singular.
std::shared_ptr<UnitDef> add(const std::string &id, Dimension dim, UnitKind kind,
                             std::optional<std::string> symbol, std::optional<std::string> singular,
                             std::optional<std::string> plural,
                             const std::vector<std::string> &names);

// Each word followed by the word with "s": ("meter", "metre") → meter meters metre metres.
std::vector<std::string> words(std::initializer_list<std::string_view> bases);

// The currency unit registered under the code, created (and registered by id only) when there is
// none. Loads the table first.
UnitRef currencyUnit(const std::string &code);

// A unit of the built-in table by id ("s", "h", "in", ...); the id must be registered.
UnitRef unit(std::string_view id);

// The unit and power one word denotes, or nothing. `ptAsPint` reads "pt" as the US pint;
// `afterAmount` (the word follows an amount) admits the lower-case crypto codes that are also
// English words.
std::optional<UnitPower> lookupWord(std::string_view word, bool ptAsPint, bool afterAmount);

} // namespace Units

} // namespace devev
