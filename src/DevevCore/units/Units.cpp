/*
 * Fills one process-wide unit registry on first use and resolves typed words against it. The
 * public readers call loaded() before handing out a map, while add() writes straight to the
 * storage because it serves the build itself. lookupWord() tries its rules in a fixed order: a
 * currency code in capitals, "pt", the exact spelling, a squared or cubed form, the case-folded
 * spelling, and last a currency code in other case. A currency met for the first time goes through
 * currencyUnit(), which stores it by id, so later lookups of that code return the same object.
 */
#include "units/Units.h"

#include "support/Text.h"
#include "units/UnitRegistry.h"

namespace devev::Units {

namespace detail {

// A function-local static is constructed on the first call, so the storage is ready even for
// another file's static initialiser. This hands out the bare storage and does not start the build.
Registry &registry()
{
    static Registry storage;
    return storage;
}

} // namespace detail

using detail::registry;

bool loaded()
{
    // The one-time build; static initialisation makes it safe under concurrent first use.
    static const bool built = [] {
        // The builder has to reach the storage through registry(), as add() does: calling loaded()
        // from in here would re-enter the initialisation of the same static, which is undefined
        // behaviour.
        detail::buildUnitTable();
        return true;
    }();
    return built;
}

const NameMap &byId()
{
    loaded();
    return registry().byId;
}

const NameMap &exact()
{
    loaded();
    return registry().exact;
}

const NameMap &folded()
{
    loaded();
    return registry().folded;
}

const NameMap &phrases()
{
    loaded();
    return registry().phrases;
}

const std::unordered_set<std::string> &foldedCollisions()
{
    loaded();
    return registry().foldedCollisions;
}

// Each map has its own rule for a repeated key: byId and phrases take the later unit, exact keeps
// the first, and folded keeps the first while noting a clash between different ids.
std::shared_ptr<UnitDef> add(const std::string &id, Dimension dim, UnitKind kind,
                             std::optional<std::string> symbol, std::optional<std::string> singular,
                             std::optional<std::string> plural,
                             const std::vector<std::string> &names)
{
    std::string unitSymbol = symbol.value_or(id);
    std::string unitSingular = singular.value_or(unitSymbol);
    std::string unitPlural = plural.value_or(unitSingular);
    auto unit = std::make_shared<UnitDef>(id, std::move(unitSymbol), std::move(unitSingular),
                                          std::move(unitPlural), dim, kind);
    auto &storage = registry();
    storage.byId[id] = unit;
    // Currencies stop at byId: names passed for them are not entered.
    if (unit->isCurrency())
        return unit;

    auto registerName = [&](const std::string &name) {
        if (name.find(' ') != std::string::npos) {
            storage.phrases[text::toLower(name)] = unit;
            return;
        }
        storage.exact.try_emplace(name, unit);
        std::string lower = text::toLower(name);
        // One-character names keep their case, since folding would merge spellings such as "M" and
        // "m". lookupWord() skips the folded map for such words too.
        if (text::graphemeCount(lower) < 2)
            return;
        auto existing = storage.folded.find(lower);
        // Comparing ids lets one unit list spellings that fold alike, such as "Foo" and "foo",
        // without counting as a clash with itself.
        if (existing != storage.folded.end() && existing->second->id != id) {
            storage.foldedCollisions.insert(std::move(lower));
            return;
        }
        storage.folded[std::move(lower)] = unit;
    };
    registerName(id);
    for (const auto &name : names)
        registerName(name);
    return unit;
}

std::vector<std::string> words(std::initializer_list<std::string_view> bases)
{
    std::vector<std::string> result;
    result.reserve(bases.size() * 2);
    for (auto base : bases) {
        result.emplace_back(base);
        result.emplace_back(std::string(base) + "s");
    }
    return result;
}

UnitRef currencyUnit(const std::string &code)
{
    // The table first: it may be being built on another thread (the engine's preparation at
    // launch), and it registers the known codes itself.
    loaded();
    auto &storage = registry();
    if (auto found = storage.byId.find(code); found != storage.byId.end())
        return found->second;
    // With only a code to go on, the symbol, singular and plural are all that code.
    auto unit = std::make_shared<const UnitDef>(code, code, code, code, Dimension::money,
                                                UnitKind::currency());
    storage.byId.emplace(code, unit);
    return unit;
}

// An unknown id gives null, so a caller that dereferences the result must be sure of the id.
UnitRef unit(std::string_view id)
{
    const auto &units = byId();
    auto found = units.find(id);
    return found == units.end() ? nullptr : found->second;
}

namespace {

bool isAsciiUpperCode(std::string_view word)
{
    if (word.size() < 3 || word.size() > 5)
        return false;
    for (char c : word) {
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

bool isAsciiLetterCode(std::string_view word)
{
    if (word.size() < 3 || word.size() > 5)
        return false;
    for (char c : word) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter)
            return false;
    }
    return true;
}

UnitRef codeUnit(const std::string &code)
{
    const auto &units = registry().byId;
    if (auto found = units.find(code); found != units.end())
        return found->second;
    return currencyUnit(code);
}

UnitRef find(const NameMap &map, std::string_view key)
{
    auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

} // namespace

std::optional<UnitPower> lookupWord(std::string_view word, bool ptAsPint, bool afterAmount)
{
    loaded();
    const auto &storage = registry();

    // Runs before the exact names, so a known currency code in capitals wins over a unit spelled
    // the same way.
    if (isAsciiUpperCode(word) && Currencies::isKnown(word))
        return UnitPower{codeUnit(std::string(word)), 1};

    // Has to precede the exact lookup, which knows nothing of ptAsPint.
    if (word == "pt")
        return UnitPower{find(storage.byId, ptAsPint ? "pint" : "pt"), 1};

    if (auto unit = find(storage.exact, word))
        return UnitPower{unit, 1};

    // Counted in graphemes, not bytes: "m²" is two characters although it takes three bytes in
    // UTF-8.
    const std::size_t characters = text::graphemeCount(word);
    if (characters > 1) {
        const std::string_view last = text::lastGrapheme(word);
        const bool squared = last == "2" || last == "²";
        const bool cubed = last == "3" || last == "³";
        if (squared || cubed) {
            const std::string_view base = text::dropLastGrapheme(word);
            UnitRef baseUnit = find(storage.exact, base);
            // A one-character base must match exactly. For "CM2" the base "CM", if not an exact
            // name, is folded to "cm" and the result carries power 2.
            if (!baseUnit && text::graphemeCount(base) >= 2)
                baseUnit = find(storage.folded, text::toLower(base));
            // Only lengths and times take a power this way. With another base the whole word,
            // suffix included, goes on to the folded lookup.
            if (baseUnit && !baseUnit->isCurrency()
                && (baseUnit->dim == Dimension::length || baseUnit->dim == Dimension::time)) {
                return UnitPower{baseUnit, squared ? 2 : 3};
            }
        }
        if (auto unit = find(storage.folded, text::toLower(word)))
            return UnitPower{unit, 1};
    }

    if (isAsciiLetterCode(word)) {
        const std::string lower = text::toLower(word);
        // A code that doubles as a word is refused unless it follows an amount and is in the
        // wordLikeCrypto set. Passing here is not enough: the code must still be in one of the two
        // sets below.
        if (Currencies::wordLikeCodes().contains(lower)
            && (!afterAmount || !Currencies::wordLikeCrypto().contains(lower))) {
            return std::nullopt;
        }
        // Codes learned from a rate table count only as written in capitals (the first rule): in
        // lower or mixed case they are mostly prose ("kid", "imp").
        const std::string upper = text::toUpper(word);
        if (Currencies::codeSet().contains(upper) || Currencies::cryptoCodes().contains(upper))
            return UnitPower{codeUnit(upper), 1};
    }
    return std::nullopt;
}

} // namespace devev::Units
