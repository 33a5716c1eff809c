/*
 * Typed getters and setters over the shared integer store. Values are limited in both directions:
 * a setter limits what it stores, and a getter limits or rejects what it finds, so a stored number
 * outside a setting's range still reads as a usable one. Setters go through write, which updates
 * the store before it emits didChange, except the one for the help origin, which sets its three
 * keys directly. The results fraction and the per mille value are two views of one key.
 */
#include "storage/Preferences.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace devev {

namespace {

constexpr IntRange switchRange{0, 1};
constexpr IntRange helpTabRange{0, 2};
// The setter has already replaced anything that is not a choice, so this range only has to span
// the smallest and largest choice.
constexpr IntRange inchFractionsWriteRange{0, 32};
// Starts at 0 and not at 160, because write clamps again and would otherwise turn the 0 for the
// default width into 160.
constexpr IntRange drawerWidthWriteRange{0, 420};
// A negative build is stored as 0, which reads as none.
constexpr IntRange skippedBuildRange{0, std::numeric_limits<std::int64_t>::max()};
constexpr IntRange snakeBestRange{0, 1000000};

bool isInchFractionChoice(std::int64_t value)
{
    const auto &choices = Preferences::inchFractionChoices;
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// Rounds half away from zero into the 64-bit range.
std::int64_t roundedCoordinate(double value)
{
    const double rounded = std::round(value);
    // std::clamp hands a NaN back unchanged, and converting that to an integer is undefined.
    if (std::isnan(rounded))
        return 0;
    // 2^62 is exact as a double and well inside the 64-bit range. The largest std::int64_t is not:
    // as a double it rounds up to 2^63, which no longer converts back.
    constexpr double limit = 0x1.0p62;
    return static_cast<std::int64_t>(std::clamp(rounded, -limit, limit));
}

} // namespace

Preferences::Preferences(std::shared_ptr<IntStore> store, QObject *parent)
    : QObject(parent)
    , store_(std::move(store))
{ }

void Preferences::write(std::string_view key, std::int64_t value, IntRange range)
{
    const std::int64_t clamped = range.clamp(value);
    if (store_->intForKey(key) == clamped)
        return;
    // Stored before the signal, so that an observer re-reading its setting inside didChange gets
    // the new value.
    store_->set(clamped, key);
    emit didChange(this);
}

int Preferences::readClamped(std::string_view key, int missing, IntRange range) const
{
    const auto stored = store_->intForKey(key);
    // Clamped as 64 bits before narrowing, so a huge stored number ends at the range's limit and
    // does not wrap: a stored font size of 5000000000 reads as 30. The missing value is returned
    // as given, without clamping.
    return stored ? static_cast<int>(range.clamp(*stored)) : missing;
}

bool Preferences::readSwitch(std::string_view key) const
{
    const auto stored = store_->intForKey(key);
    // Zero and negative numbers count as on, like a missing key; 1 and above is off.
    return !stored || *stored <= 0;
}

void Preferences::writeSwitch(std::string_view key, bool on)
{
    write(key, on ? 0 : 1, switchRange);
}

int Preferences::fontSize() const
{
    return readClamped("fontSize", defaultFontSize, fontRange);
}

void Preferences::setFontSize(int value)
{
    write("fontSize", value, fontRange);
}

int Preferences::maxDecimals() const
{
    return readClamped("maxDecimals", defaultDecimals, decimalsRange);
}

void Preferences::setMaxDecimals(int value)
{
    write("maxDecimals", value, decimalsRange);
}

int Preferences::currencyDecimals() const
{
    return readClamped("currencyDecimals", defaultCurrencyDecimals, decimalsRange);
}

void Preferences::setCurrencyDecimals(int value)
{
    write("currencyDecimals", value, decimalsRange);
}

int Preferences::cryptoDecimals() const
{
    return readClamped("cryptoDecimals", defaultCryptoDecimals, decimalsRange);
}

void Preferences::setCryptoDecimals(int value)
{
    write("cryptoDecimals", value, decimalsRange);
}

int Preferences::emBasePixels() const
{
    return readClamped("emBasePixels", defaultEmBase, emBaseRange);
}

void Preferences::setEmBasePixels(int value)
{
    write("emBasePixels", value, emBaseRange);
}

int Preferences::inchFractions() const
{
    const auto stored = store_->intForKey("inchFractions");
    // Not clamped to the nearest choice: a stored 12 or 64 reads as 16.
    return stored && isInchFractionChoice(*stored) ? static_cast<int>(*stored)
                                                   : defaultInchFractions;
}

void Preferences::setInchFractions(int value)
{
    write("inchFractions", isInchFractionChoice(value) ? value : defaultInchFractions,
          inchFractionsWriteRange);
}

bool Preferences::foldersEnabled() const
{
    return readSwitch("foldersOff");
}

void Preferences::setFoldersEnabled(bool on)
{
    writeSwitch("foldersOff", on);
}

bool Preferences::autoUpdateCheck() const
{
    return readSwitch("updatesOff");
}

void Preferences::setAutoUpdateCheck(bool on)
{
    writeSwitch("updatesOff", on);
}

bool Preferences::drawerOpen() const
{
    return readSwitch("drawerClosed");
}

void Preferences::setDrawerOpen(bool open)
{
    writeSwitch("drawerClosed", open);
}

int Preferences::drawerWidth() const
{
    const auto stored = store_->intForKey("drawerWidth");
    // Tested before clamping, which would turn 0 into 160.
    if (!stored || *stored == 0)
        return 0;
    return static_cast<int>(drawerWidthRange.clamp(*stored));
}

void Preferences::setDrawerWidth(int value)
{
    // 0 passes through as the default width; other values are limited to the real range, so 100 is
    // stored as 160 and 500 as 420.
    write("drawerWidth", value == 0 ? 0 : drawerWidthRange.clamp(value), drawerWidthWriteRange);
}

std::optional<double> Preferences::resultsFraction() const
{
    const auto stored = store_->intForKey("resultsFraction");
    if (!stored || *stored <= 0)
        return std::nullopt;
    // Only the upper end needs limiting, since values below 1 have returned already: a stored 950
    // reads as 0.9.
    return static_cast<double>(std::min<std::int64_t>(*stored, resultsPerMilleRange.upper))
           / 1000.0;
}

void Preferences::setResultsFraction(std::optional<double> fraction)
{
    if (!fraction) {
        // Absence is stored as 0, not by removing the key, so clearing a key that was missing
        // still stores and emits didChange.
        write("resultsFraction", 0, resultsPerMilleRange);
        return;
    }
    // Compared as reals before converting, so that no fraction (not even a NaN) can overflow.
    const double perMille = std::max(1.0, std::round(*fraction * 1000.0));
    // With 1.0 as its first argument std::max returns 1.0 for a NaN. A fraction of 0.0002 rounds
    // to 0 and is raised to 1, while 0.95 gives 950 and is cut to 900.
    const double limited = std::min(perMille, static_cast<double>(resultsPerMilleRange.upper));
    write("resultsFraction", static_cast<std::int64_t>(limited), resultsPerMilleRange);
}

int Preferences::resultsPerMille() const
{
    return readClamped("resultsFraction", 0, resultsPerMilleRange);
}

void Preferences::setResultsPerMille(int value)
{
    // Shares its key with setResultsFraction, so storing 0 here makes resultsFraction absent.
    write("resultsFraction", value, resultsPerMilleRange);
}

int Preferences::helpTab() const
{
    return readClamped("helpTab", 0, helpTabRange);
}

void Preferences::setHelpTab(int value)
{
    write("helpTab", value, helpTabRange);
}

std::optional<QPointF> Preferences::helpOrigin() const
{
    const auto placed = store_->intForKey("helpPlaced");
    const auto x = store_->intForKey("helpX");
    const auto y = store_->intForKey("helpY");
    // An empty optional is unequal to 1, so a missing flag also means no origin.
    if (placed != 1 || !x || !y)
        return std::nullopt;
    return QPointF(static_cast<double>(*x), static_cast<double>(*y));
}

void Preferences::setHelpOrigin(std::optional<QPointF> origin)
{
    if (!origin) {
        // Clearing the flag is enough; the old coordinates stay in the store but are no longer
        // read as an origin.
        store_->set(0, "helpPlaced");
        return;
    }
    store_->set(roundedCoordinate(origin->x()), "helpX");
    store_->set(roundedCoordinate(origin->y()), "helpY");
    // Set after both coordinates, so that a first placement does not count as placed while one of
    // them is still missing.
    store_->set(1, "helpPlaced");
}

std::int64_t Preferences::skippedUpdateBuild() const
{
    const auto stored = store_->intForKey("skippedUpdateBuild");
    return stored && *stored > 0 ? *stored : 0;
}

void Preferences::setSkippedUpdateBuild(std::int64_t build)
{
    write("skippedUpdateBuild", build, skippedBuildRange);
}

int Preferences::snakeBest() const
{
    return readClamped("snakeBest", 0, snakeBestRange);
}

void Preferences::setSnakeBest(int value)
{
    // The value is not compared with the stored best: a lower one replaces a higher one, so the
    // caller decides when there is a new best.
    write("snakeBest", value, snakeBestRange);
}

} // namespace devev
