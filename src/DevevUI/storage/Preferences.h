#pragma once

#include "storage/IntStore.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <QObject>
#include <QPointF>

namespace devev {

// A closed range of stored integers.
struct IntRange
{
    std::int64_t lower;
    std::int64_t upper;

    constexpr std::int64_t clamp(std::int64_t value) const
    {
        return value < lower ? lower : (value > upper ? upper : value);
    }
};

// Every user setting, one integer under a short key in an IntStore. Nothing is cached: each read
// goes to the store, so two Preferences over one store see each other's writes at once. Switches
// that are on by default are stored negated, so that a missing key means on.
//
// A write that changes what is stored emits didChange (the "DevevPreferencesDidChange"
// notification of the other platforms, with this object as its object) synchronously, before the
// setter returns. It names no key: observers re-read what they show.
class Preferences : public QObject
{
    Q_OBJECT

public:
    static constexpr IntRange fontRange{11, 30};
    static constexpr IntRange decimalsRange{0, 12};
    static constexpr IntRange emBaseRange{8, 96};
    static constexpr IntRange drawerWidthRange{160, 420};
    static constexpr IntRange resultsPerMilleRange{0, 900};
    static constexpr std::array<int, 4> inchFractionChoices{0, 8, 16, 32};
    static constexpr int defaultFontSize = 15;
    static constexpr int defaultDecimals = 8;
    static constexpr int defaultCurrencyDecimals = 2;
    static constexpr int defaultCryptoDecimals = 8;
    static constexpr int defaultEmBase = 16;
    static constexpr int defaultInchFractions = 16;

    explicit Preferences(std::shared_ptr<IntStore> store, QObject *parent = nullptr);

    IntStore &store() const { return *store_; }

    // Clamps the value into the range and stores it under the key, unless the key already holds
    // exactly that value; a store emits didChange. A write to a missing key always stores, even the
    // key's default.
    void write(std::string_view key, std::int64_t value, IntRange range);

    int fontSize() const;
    void setFontSize(int value);
    int maxDecimals() const;
    void setMaxDecimals(int value);
    int currencyDecimals() const;
    void setCurrencyDecimals(int value);
    int cryptoDecimals() const;
    void setCryptoDecimals(int value);
    int emBasePixels() const;
    void setEmBasePixels(int value);
    // One of inchFractionChoices (0 is off); any other value reads and writes as 16.
    int inchFractions() const;
    void setInchFractions(int value);

    bool foldersEnabled() const;
    void setFoldersEnabled(bool on);
    bool autoUpdateCheck() const;
    void setAutoUpdateCheck(bool on);
    bool drawerOpen() const;
    void setDrawerOpen(bool open);

    // In points; 0 means the default width.
    int drawerWidth() const;
    void setDrawerWidth(int value);

    // The answers column's share of the editor, stored per mille; absent means the default. A
    // present fraction is stored as at least 1, so that it reads back as present.
    std::optional<double> resultsFraction() const;
    void setResultsFraction(std::optional<double> fraction);
    int resultsPerMille() const;
    void setResultsPerMille(int value);

    int helpTab() const;
    void setHelpTab(int value);
    // The Help window's remembered origin in screen points: written straight into the store, with
    // no range and no change signal.
    std::optional<QPointF> helpOrigin() const;
    void setHelpOrigin(std::optional<QPointF> origin);

    // The build the user chose to skip; 0 for none.
    std::int64_t skippedUpdateBuild() const;
    void setSkippedUpdateBuild(std::int64_t build);

    int snakeBest() const;
    void setSnakeBest(int value);

signals:
    void didChange(devev::Preferences *preferences);

private:
    int readClamped(std::string_view key, int missing, IntRange range) const;
    bool readSwitch(std::string_view key) const;
    void writeSwitch(std::string_view key, bool on);

    std::shared_ptr<IntStore> store_;
};

} // namespace devev
