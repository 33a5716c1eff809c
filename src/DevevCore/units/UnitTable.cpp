// The built-in unit vocabulary and the order in which it is registered. The order matters: in
// `exact` the first unit to claim a name keeps it, in `folded` a name two units claim is dropped,
// and the later direct steps overwrite earlier entries.

#include "money/Currencies.h"
#include "support/Text.h"
#include "units/UnitRegistry.h"

#include <numbers>

namespace devev::Units::detail {

namespace {

using Names = std::vector<std::string>;
using std::nullopt;

// Joins name lists: plain names and `words(...)` lists (a word and the word with "s").
Names names(std::initializer_list<Names> parts)
{
    // Keeps the order of the lists and does not remove duplicates.
    Names result;
    for (const auto &part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

// For spellings that take no added "s", or that list their plural themselves.
Names plain(std::initializer_list<std::string> list)
{
    return Names(list);
}

// Registers a unit by the number of base units in one of it. The names come fourth here but last
// in add(), which lets a row leave out symbol, singular and plural.
void linear(const std::string &id, Dimension dim, double factor, const Names &further,
            std::optional<std::string> symbol = nullopt,
            std::optional<std::string> singular = nullopt,
            std::optional<std::string> plural = nullopt)
{
    add(id, dim, UnitKind::linear(factor), std::move(symbol), std::move(singular),
        std::move(plural), further);
}

// The base is the metre, and other tables build on it: areas are in square metres, volumes in
// cubic metres. A mile is 5280 ft × 0.3048 = 1609.344.
void addLength()
{
    const auto L = Dimension::length;
    linear("m", L, 1, words({"meter", "metre"}));
    linear("km", L, 1000, words({"kilometer", "kilometre"}));
    linear("cm", L, 0.01, words({"centimeter", "centimetre"}));
    linear("mm", L, 0.001, words({"millimeter", "millimetre"}));
    // Two different characters look alike here, the micro sign and the Greek letter mu. Each needs
    // its own entry to be matched; the same goes for µg, µl and µs.
    linear("µm", L, 1e-6,
           names({plain({"μm", "um"}), words({"micrometer", "micrometre", "micron"})}));
    linear("nm", L, 1e-9, words({"nanometer", "nanometre"}));
    linear("mi", L, 1609.344, words({"mile"}));
    linear("yd", L, 0.9144, names({plain({"yds"}), words({"yard"})}));
    // The plurals "feet" and "inches" are not the word plus "s", so words() cannot make the names
    // of this unit and the next.
    linear("ft", L, 0.3048, plain({"foot", "feet"}));
    linear("in", L, 0.0254, plain({"inch", "inches"}));
    linear("nmi", L, 1852, words({"nautical mile"}));
    // UnitDef::factor uses the same constant for em, which keeps em and px in step.
    linear("px", L, Units::pixel, words({"pixel"}));
    linear("pt", L, Units::point, words({"point"}));
    // No factor is fixed here: UnitDef::factor multiplies emBasePixels by the pixel at calculation
    // time, so with the default of 16 one em is 16 px. rem gets the same value.
    add("em", L, UnitKind::cssEm(), nullopt, nullopt, nullopt, {});
    add("rem", L, UnitKind::cssEm(), nullopt, nullopt, nullopt, {});
}

// The base is the kilogram, not the gram, so a milligram is 1e-6. Force, energy, power and
// pressure depend on this: their factor 1 stands for units built from kg, m and s.
void addMass()
{
    const auto M = Dimension::mass;
    linear("kg", M, 1, words({"kilogram", "kilogramme", "kilo"}));
    linear("g", M, 0.001, words({"gram", "gramme"}));
    linear("mg", M, 1e-6, words({"milligram", "milligramme"}));
    linear("µg", M, 1e-9, names({plain({"μg", "ug", "mcg"}), words({"microgram", "microgramme"})}));
    linear("t", M, 1000, words({"tonne", "metric ton"}));
    linear("lb", M, 0.45359237, names({plain({"lbs"}), words({"pound"})}));
    linear("oz", M, 0.028349523125, words({"ounce"}));
    linear("st", M, 6.35029318, plain({"stone", "stones"}));
    // 2000 lb × 0.45359237 = 907.18474 kg. Plain "ton" means this one; the tonne has the id "t",
    // and the long ton of 2240 lb its own row.
    linear("ton", M, 907.18474, words({"ton", "short ton", "us ton"}), nullopt, "short ton",
           "short tons");
    linear("long ton", M, 1016.0469088, words({"long ton", "imperial ton"}), nullopt, nullopt,
           "long tons");
    linear("ct", M, 0.0002, words({"carat"}));
}

// Factors are in cubic metres, as volume is length cubed, which makes a litre 0.001. The litre
// rows pass a symbol with a capital L, different from their id.
void addVolume()
{
    const auto V = Dimension::volume;
    linear("l", V, 0.001, names({plain({"L", "ℓ"}), words({"liter", "litre"})}), "L");
    linear("ml", V, 1e-6, names({plain({"mL"}), words({"milliliter", "millilitre"})}), "mL");
    linear("cl", V, 1e-5, names({plain({"cL"}), words({"centiliter", "centilitre"})}), "cL");
    linear("dl", V, 0.0001, names({plain({"dL"}), words({"deciliter", "decilitre"})}), "dL");
    linear("µl", V, 1e-9,
           names({plain({"µL", "μl", "μL", "uL"}), words({"microliter", "microlitre"})}), "µL");
    linear("cc", V, 1e-6, {});
    // The US measures are fractions of this gallon and must change together: a quart is 1/4, a
    // pint 1/8, a cup 1/16, a fluid ounce 1/128, a tablespoon 1/256 and a teaspoon 1/768.
    linear("gal", V, 0.003785411784, names({plain({"us gal"}), words({"gallon", "us gallon"})}));
    linear("qt", V, 0.000946352946, names({plain({"us qt"}), words({"quart", "us quart"})}));
    linear("pint", V, 0.000473176473, names({plain({"us pt"}), words({"pint", "us pint"})}),
           nullopt, nullopt, "pints");
    linear("cup", V, 0.0002365882365, words({"cup", "us cup"}), nullopt, nullopt, "cups");
    linear("metric cup", V, 0.00025, words({"metric cup"}), nullopt, nullopt, "metric cups");
    // Ten imperial fluid ounces, 10 × 2.84130625e-5. The imperial pint holds 20 of them, the quart
    // 40 and the gallon 160.
    linear("imp cup", V, 0.000284130625, words({"imp cup", "imperial cup", "uk cup"}), nullopt,
           nullopt, "imp cups");
    linear("fl oz", V, 2.95735295625e-5,
           names({plain({"floz", "us fl oz", "fl ounce", "fl ounces"}),
                  words({"fluid ounce", "us fluid ounce"})}));
    linear("imp fl oz", V, 2.84130625e-5,
           names({plain({"imperial fl oz", "uk fl oz"}),
                  words({"imperial fluid ounce", "imp fluid ounce", "uk fluid ounce"})}));
    linear("imp gal", V, 0.00454609, words({"imp gallon", "imperial gallon", "uk gallon"}));
    linear("imp pt", V, 0.00056826125, words({"imp pint", "imperial pint", "uk pint"}));
    linear("imp qt", V, 0.0011365225, words({"imp quart", "imperial quart", "uk quart"}));
    linear("tbsp", V, 1.478676478125e-5,
           names({plain({"tbs", "tbsps"}), words({"tablespoon", "us tablespoon"})}));
    linear("tsp", V, 4.92892159375e-6,
           names({plain({"tsps"}), words({"teaspoon", "us teaspoon"})}));
}

void addArea()
{
    const auto A = Dimension::area;
    linear("ha", A, 10000, words({"hectare"}));
    // 43560 square feet: 43560 × 0.3048² = 4046.8564224.
    linear("acre", A, 4046.8564224, names({plain({"ac"}), words({"acre"})}), nullopt, nullopt,
           "acres");
}

void addTime()
{
    const auto T = Dimension::time;
    linear("s", T, 1, names({plain({"sec", "secs"}), words({"second"})}), nullopt, "second",
           "seconds");
    linear("ms", T, 0.001, words({"millisecond"}));
    linear("µs", T, 1e-6, names({plain({"μs"}), words({"microsecond"})}));
    linear("ns", T, 1e-9, words({"nanosecond"}));
    linear("min", T, 60, names({plain({"mins"}), words({"minute"})}), nullopt, "minute", "minutes");
    linear("h", T, 3600, names({plain({"hr", "hrs"}), words({"hour"})}), nullopt, "hour", "hours");
    linear("d", T, 86400, words({"day"}), nullopt, "day", "days");
    linear("wk", T, 604800, names({plain({"wks"}), words({"week"})}), nullopt, "week", "weeks");
    // Month and year are averages: a year is 365.2425 days × 86400 s = 31556952 s and a month a
    // twelfth of that, 2629746 s, so twelve months make exactly one year.
    linear("mo", T, 2629746, names({plain({"mos"}), words({"month"})}), nullopt, "month", "months");
    linear("yr", T, 31556952, names({plain({"yrs"}), words({"year"})}), nullopt, "year", "years");
    // A fifth of a week, 604800 / 5 = 120960 s, and not a number of office hours: five workdays
    // convert to one week, and one workday to 1.4 days.
    linear("workday", T, 120960, words({"workday", "business day", "working day"}), nullopt,
           nullopt, "workdays");
}

// Speed units go straight into the tables: their names replace any earlier entry, with neither the
// two-character rule nor collision tracking, and the id is a name only where the list repeats it.
void addSpeed()
{
    struct Row
    {
        const char *id;
        double factor;
        std::vector<std::string> names;
    };
    // km/h is 1000 m in 3600 s, hence 1 / 3.6; a knot is one nautical mile of 1852 m in 3600 s.
    const Row rows[] = {
        {"mph", 0.44704, {"mph"}},
        {"km/h", 1 / 3.6, {"kph", "kmh", "kmph"}},
        {"kn", 1852.0 / 3600.0, {"kn", "kt", "knot", "knots"}},
    };
    auto &storage = registry();
    for (const auto &row : rows) {
        auto unit = std::make_shared<const UnitDef>(row.id, row.id, row.id, row.id,
                                                    Dimension::speed, UnitKind::linear(row.factor));
        storage.byId[row.id] = unit;
        for (const auto &name : row.names) {
            storage.exact[name] = unit;
            storage.folded[text::toLower(name)] = unit;
        }
    }
}

// Kelvins are scale × value + offset: 0 °C is 273.15, and 32 °F is 32 × 5/9 + 255.3722… = 273.15.
// K is affine too, but its offset of 0 makes isOffsetTemperature() false.
void addTemperature()
{
    const auto K = Dimension::temperature;
    add("°C", K, UnitKind::affine(1, 273.15), nullopt, nullopt, nullopt,
        {"℃", "degC", "celsius", "centigrade", "deg c", "degree c", "degrees c", "degree celsius",
         "degrees celsius"});
    add("°F", K, UnitKind::affine(5.0 / 9.0, 255.3722222222222), nullopt, nullopt, nullopt,
        {"℉", "degF", "fahrenheit", "deg f", "degree f", "degrees f", "degree fahrenheit",
         "degrees fahrenheit"});
    add("K", K, UnitKind::affine(1, 0), nullopt, nullopt, nullopt, {"kelvin", "kelvins"});
}

// The base is the bit, so a byte is 8. Units with plain prefixes count in thousands, "KB"
// included, those with an "i" in 1024s: kB is 8 × 1000 = 8000, KiB 8 × 1024 = 8192.
void addData()
{
    const auto D = Dimension::data;
    linear("bit", D, 1, plain({"bits"}));
    linear("B", D, 8, words({"byte"}));
    linear("kB", D, 8000, names({plain({"KB"}), words({"kilobyte"})}));
    linear("MB", D, 8000000, words({"megabyte"}));
    linear("GB", D, 8000000000, words({"gigabyte"}));
    linear("TB", D, 8000000000000, words({"terabyte"}));
    // 8 × 10¹⁵ is still below 2⁵³, so a double holds it exactly.
    linear("PB", D, 8000000000000000, words({"petabyte"}));
    linear("KiB", D, 8192, words({"kibibyte"}));
    linear("MiB", D, 8388608, words({"mebibyte"}));
    linear("GiB", D, 8589934592, words({"gibibyte"}));
    linear("TiB", D, 8796093022208, words({"tebibyte"}));
    linear("kbit", D, 1000, names({plain({"Kbit"}), words({"kilobit"})}));
    linear("Mbit", D, 1000000, words({"megabit"}));
    linear("Gbit", D, 1000000000, words({"gigabit"}));
    linear("Tbit", D, 1000000000000, words({"terabit"}));
}

void addEnergy()
{
    const auto E = Dimension::energy;
    linear("J", E, 1, words({"joule"}));
    linear("kJ", E, 1000, words({"kilojoule"}));
    linear("MJ", E, 1000000, words({"megajoule"}));
    linear("cal", E, 4.184, words({"calorie"}));
    // Case tells two units apart here: "Calorie" is 4184 J, while "calorie" in the row above is
    // 4.184 J.
    linear("kcal", E, 4184, names({plain({"Cal", "Calorie", "Calories"}), words({"kilocalorie"})}));
    linear("Wh", E, 3600, words({"watt hour", "watt-hour"}));
    linear("kWh", E, 3600000, words({"kilowatt hour", "kilowatt-hour"}));
    linear("MWh", E, 3600000000, words({"megawatt hour", "megawatt-hour"}));
    linear("BTU", E, 1055.05585262, plain({"Btu", "btu", "BTUs"}));
    linear("eV", E, 1.602176634e-19, words({"electronvolt"}));
}

void addPower()
{
    const auto P = Dimension::power;
    linear("W", P, 1, words({"watt"}));
    linear("mW", P, 0.001, words({"milliwatt"}));
    linear("kW", P, 1000, words({"kilowatt"}));
    linear("MW", P, 1000000, words({"megawatt"}));
    linear("GW", P, 1000000000, words({"gigawatt"}));
    // 550 foot-pounds of force per second: 550 × 0.3048 × 4.4482216… W.
    linear("hp", P, 745.6998715822702, plain({"horsepower"}));
}

void addPressure()
{
    const auto P = Dimension::pressure;
    linear("Pa", P, 1, words({"pascal"}));
    linear("hPa", P, 100, words({"hectopascal"}));
    linear("kPa", P, 1000, words({"kilopascal"}));
    linear("MPa", P, 1000000, words({"megapascal"}));
    linear("bar", P, 100000, plain({"bars"}));
    linear("mbar", P, 100, words({"millibar"}));
    linear("atm", P, 101325, words({"atmosphere"}));
    linear("psi", P, 6894.757293168, {});
    linear("mmHg", P, 133.322387415, {});
    linear("inHg", P, 3386.389, {});
    // About 133.32237 Pa, a trace less than the mmHg above at 133.32239, so the two are separate
    // units.
    linear("torr", P, 101325.0 / 760.0, plain({"Torr"}));
}

void addAngle()
{
    const auto A = Dimension::angle;
    const double pi = std::numbers::pi;
    linear("rad", A, 1, words({"radian"}));
    linear("deg", A, pi / 180, names({plain({"°"}), words({"degree"})}), "°");
    linear("grad", A, pi / 200, names({plain({"gon"}), words({"gradian"})}));
    linear("turn", A, 2 * pi, names({plain({"rev"}), words({"turn", "revolution"})}));
    // A degree has 60 arcminutes and 3600 arcseconds: π / 180 / 60 = π / 10800, and π / 180 / 3600
    // = π / 648000.
    linear("arcmin", A, pi / 10800, words({"arcminute"}));
    linear("arcsec", A, pi / 648000, words({"arcsecond"}));
}

void addFrequency()
{
    const auto F = Dimension::frequency;
    linear("Hz", F, 1, plain({"hertz"}));
    linear("kHz", F, 1000, plain({"kilohertz"}));
    linear("MHz", F, 1000000, plain({"megahertz"}));
    linear("GHz", F, 1000000000, plain({"gigahertz"}));
    // 60 rpm make 1 Hz. The dimension holds no angle, so rpm converts to hertz but not to radians
    // per second.
    linear("rpm", F, 1.0 / 60.0, plain({"RPM"}));
}

void addForce()
{
    const auto F = Dimension::force;
    linear("N", F, 1, words({"newton"}));
    linear("kN", F, 1000, words({"kilonewton"}));
    // The weight of one pound under standard gravity, about 4.448 N; kgf is the same for one
    // kilogram.
    linear("lbf", F, 0.45359237 * 9.80665, plain({"pound-force", "pounds-force"}));
    linear("kgf", F, 9.80665, plain({"kilogram-force"}));
    linear("dyn", F, 1e-5, words({"dyne"}));
}

// Money units carry no usable factor of their own: UnitDef::factor looks up the price or rate by
// id at calculation time, so the ids here must be the codes the rate tables know.
void addCurrencies()
{
    auto &storage = registry();
    // Enters a code in byId only; the name tables get nothing from it.
    auto addCode = [&](const std::string &code) {
        storage.byId[code] = std::make_shared<const UnitDef>(
            code, code, code, code, Dimension::money, UnitKind::currency());
    };
    for (const auto &code : Currencies::codes())
        addCode(code);
    for (const auto &coin : Currencies::crypto())
        addCode(coin.code);

    // currencyFactor compares the id with "sat" and takes 1e-8 of the BTC price, so the id must
    // stay as it is.
    auto satoshi = std::make_shared<const UnitDef>("sat", "sat", "sat", "sats", Dimension::money,
                                                   UnitKind::currency());
    storage.byId["sat"] = satoshi;
    // These names are already in lower case, so they serve as keys of folded without toLower.
    for (const char *name : {"sat", "sats", "satoshi", "satoshis"}) {
        storage.exact[name] = satoshi;
        storage.folded[name] = satoshi;
    }

    // Needs the codes in byId, where each word's code is looked up. The assignments replace
    // whatever a unit of measure or the satoshi claimed under the same word.
    for (const auto &[word, code] : Currencies::words()) {
        const std::string lower = text::toLower(word);
        auto unit = storage.byId.find(code);
        // A word whose code has no unit must not keep an earlier meaning, so it is taken out of
        // all three name tables.
        if (unit == storage.byId.end()) {
            storage.exact.erase(word);
            storage.folded.erase(lower);
            storage.phrases.erase(lower);
            continue;
        }
        storage.exact[word] = unit->second;
        storage.folded[lower] = unit->second;
        storage.phrases[lower] = unit->second;
    }
}

// Looks up every id in byId, so the units named here must be registered before. The parts must
// multiply to the unit's own factor: mph is 1609.344 / 3600 = 0.44704, kWh is 1000 × 3600 =
// 3600000.
void addDecompositions()
{
    auto &units = registry().byId;
    auto decompose
        = [&](const char *id, const char *first, const char *second, std::int64_t secondPower) {
              // The table owns its units and is the only writer of a decomposition, before any
              // calculation can see the unit.
              auto unit = std::const_pointer_cast<UnitDef>(units.at(id));
              unit->decomposition
                  = std::vector<UnitPower>{{units.at(first), 1}, {units.at(second), secondPower}};
          };
    decompose("mph", "mi", "h", -1);
    decompose("km/h", "km", "h", -1);
    decompose("kn", "nmi", "h", -1);
    decompose("Wh", "W", "h", 1);
    decompose("kWh", "kW", "h", 1);
    decompose("MWh", "MW", "h", 1);
}

} // namespace

// The units of measure come first, so that currency words can override their names, and the
// decompositions after every unit they refer to.
void buildUnitTable()
{
    addLength();
    addMass();
    addVolume();
    addArea();
    addTime();
    addSpeed();
    addTemperature();
    addData();
    addEnergy();
    addPower();
    addPressure();
    addAngle();
    addFrequency();
    addForce();
    addCurrencies();
    addDecompositions();
    auto &storage = registry();
    // Done last, so that a name claimed twice cannot be taken again by a later unit once it is
    // dropped. Only folded loses it; exact keeps its entries.
    for (const auto &key : storage.foldedCollisions)
        storage.folded.erase(key);
}

} // namespace devev::Units::detail
