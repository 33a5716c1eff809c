/*
 * Checks how typed preferences map to integer keys in a store: defaults for missing keys, limits
 * on reading and on writing, and change announcements. Most tests use an in-memory store, so they
 * can plant raw values behind the preferences or inspect what a setter left there. The last two
 * put the same preferences over user defaults in a temporary home, to cover persistence and values
 * that are not numbers. A missing key and a stored zero are different states throughout, and many
 * expectations depend on that.
 */
#include "StorageTestSupport.h"
#include "platform/UserDefaults.h"
#include "storage/MemoryIntStore.h"
#include "storage/Preferences.h"
#include "storage/UserDefaultsIntStore.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include <QFile>

namespace devev {
namespace {

// Counts didChange and checks that it names the preferences and comes after the store was written.
class ChangeCounter
{
public:
    explicit ChangeCounter(Preferences &prefs)
    {
        // The connection captures this and has no context object, so a counter must stay in place
        // and outlive the last change to prefs.
        QObject::connect(&prefs, &Preferences::didChange, [this, &prefs](Preferences *sender) {
            EXPECT_EQ(sender, &prefs);
            ++count;
        });
    }
    int count = 0;
};

class PreferencesTest : public ::testing::Test
{
protected:
    // Shared with prefs and declared before it, so that tests can read and write raw values
    // directly.
    std::shared_ptr<MemoryIntStore> store = std::make_shared<MemoryIntStore>();
    Preferences prefs{store};
};

TEST_F(PreferencesTest, EmptyStoreReadsEveryDefault)
{
    // A stored 0 would read as 11 here, so the default of 15 shows that a missing key is not
    // treated as zero.
    EXPECT_EQ(prefs.fontSize(), 15);
    EXPECT_EQ(prefs.maxDecimals(), 8);
    EXPECT_EQ(prefs.currencyDecimals(), 2);
    EXPECT_EQ(prefs.cryptoDecimals(), 8);
    EXPECT_EQ(prefs.emBasePixels(), 16);
    EXPECT_EQ(prefs.inchFractions(), 16);
    // These three switches are stored inverted, as foldersOff, updatesOff and drawerClosed, so an
    // absent key means on.
    EXPECT_TRUE(prefs.foldersEnabled());
    EXPECT_TRUE(prefs.autoUpdateCheck());
    EXPECT_TRUE(prefs.drawerOpen());
    EXPECT_EQ(prefs.drawerWidth(), 0);
    // The fraction and the per mille value share one key: nothing stored is no value for the first
    // and 0 for the second.
    EXPECT_EQ(prefs.resultsFraction(), std::nullopt);
    EXPECT_EQ(prefs.resultsPerMille(), 0);
    EXPECT_EQ(prefs.helpTab(), 0);
    EXPECT_EQ(prefs.helpOrigin(), std::nullopt);
    EXPECT_EQ(prefs.skippedUpdateBuild(), 0);
    EXPECT_EQ(prefs.snakeBest(), 0);
}

struct ReadCase
{
    const char *key;
    std::int64_t stored;
    // Returning double lets integer, boolean and fraction getters share one table, with booleans
    // compared as 1 or 0.
    std::function<double(const Preferences &)> read;
    double expected;
};

TEST_F(PreferencesTest, StoredValuesReadThroughTheirKeysRule)
{
    // -1 stands for an absent fraction, which no stored value can produce.
    const auto fraction = [](const Preferences &p) { return p.resultsFraction().value_or(-1); };
    // Most keys clamp to the nearest bound, so a font size of 40 reads as 30. The exceptions are
    // inchFractions, where an unlisted 12 becomes 16, and drawerWidth, where 0 passes although -50
    // becomes 160. Fractions are stored in thousandths: 250 reads as 0.25, 950 is capped at 0.9,
    // and zero or less means absent.
    const ReadCase cases[] = {
        {"fontSize", 40, &Preferences::fontSize, 30},
        {"fontSize", 3, &Preferences::fontSize, 11},
        {"maxDecimals", 13, &Preferences::maxDecimals, 12},
        {"currencyDecimals", -1, &Preferences::currencyDecimals, 0},
        {"cryptoDecimals", 5, &Preferences::cryptoDecimals, 5},
        {"emBasePixels", 200, &Preferences::emBasePixels, 96},
        {"inchFractions", 12, &Preferences::inchFractions, 16},
        {"inchFractions", 0, &Preferences::inchFractions, 0},
        {"inchFractions", 32, &Preferences::inchFractions, 32},
        {"foldersOff", -3, &Preferences::foldersEnabled, 1},
        {"foldersOff", 0, &Preferences::foldersEnabled, 1},
        {"foldersOff", 2, &Preferences::foldersEnabled, 0},
        {"updatesOff", 1, &Preferences::autoUpdateCheck, 0},
        {"drawerClosed", 1, &Preferences::drawerOpen, 0},
        {"drawerWidth", -50, &Preferences::drawerWidth, 160},
        {"drawerWidth", 0, &Preferences::drawerWidth, 0},
        {"drawerWidth", 999, &Preferences::drawerWidth, 420},
        {"resultsFraction", 950, fraction, 0.9},
        {"resultsFraction", 250, fraction, 0.25},
        {"resultsFraction", 0, fraction, -1},
        {"resultsFraction", -5, fraction, -1},
        {"resultsFraction", 950, &Preferences::resultsPerMille, 900},
        {"helpTab", 7, &Preferences::helpTab, 2},
        {"skippedUpdateBuild", -7, &Preferences::skippedUpdateBuild, 0},
        {"skippedUpdateBuild", 4021, &Preferences::skippedUpdateBuild, 4021},
        {"snakeBest", 2000000, &Preferences::snakeBest, 1000000},
    };
    for (const ReadCase &c : cases) {
        auto fresh = std::make_shared<MemoryIntStore>();
        // Written straight to the store, because a setter would clamp the value before the getter
        // could be tested.
        fresh->set(c.stored, c.key);
        const Preferences reader(fresh);
        EXPECT_DOUBLE_EQ(c.read(reader), c.expected) << c.key << " stored as " << c.stored;
    }
}

struct WriteCase
{
    const char *name;
    std::function<void(Preferences &)> write;
    const char *key;
    // The raw integer expected in the store, not what the getter would return.
    std::int64_t stored;
};

TEST_F(PreferencesTest, AssignmentsStoreTheirKeysClampedValue)
{
    // Fractions are multiplied by 1000 and rounded: 0.0125 gives 12.5 and is stored as 13. 0.0004
    // gives 0.4, which would round to 0 and mean absent, so it is raised to 1. A width of 0 is
    // kept, while -5 goes up to 160.
    const WriteCase cases[] = {
        {"font 40", [](Preferences &p) { p.setFontSize(40); }, "fontSize", 30},
        {"decimals -2", [](Preferences &p) { p.setMaxDecimals(-2); }, "maxDecimals", 0},
        {"em 100", [](Preferences &p) { p.setEmBasePixels(100); }, "emBasePixels", 96},
        {"inch 12", [](Preferences &p) { p.setInchFractions(12); }, "inchFractions", 16},
        {"inch 8", [](Preferences &p) { p.setInchFractions(8); }, "inchFractions", 8},
        {"folders on", [](Preferences &p) { p.setFoldersEnabled(true); }, "foldersOff", 0},
        {"folders off", [](Preferences &p) { p.setFoldersEnabled(false); }, "foldersOff", 1},
        {"updates off", [](Preferences &p) { p.setAutoUpdateCheck(false); }, "updatesOff", 1},
        {"drawer closed", [](Preferences &p) { p.setDrawerOpen(false); }, "drawerClosed", 1},
        {"drawer 100", [](Preferences &p) { p.setDrawerWidth(100); }, "drawerWidth", 160},
        {"drawer 1000", [](Preferences &p) { p.setDrawerWidth(1000); }, "drawerWidth", 420},
        {"drawer 0", [](Preferences &p) { p.setDrawerWidth(0); }, "drawerWidth", 0},
        {"drawer -5", [](Preferences &p) { p.setDrawerWidth(-5); }, "drawerWidth", 160},
        {"fraction 0.25", [](Preferences &p) { p.setResultsFraction(0.25); }, "resultsFraction",
         250},
        {"fraction 0.0004", [](Preferences &p) { p.setResultsFraction(0.0004); }, "resultsFraction",
         1},
        {"fraction 0.95", [](Preferences &p) { p.setResultsFraction(0.95); }, "resultsFraction",
         900},
        {"fraction 0.0125", [](Preferences &p) { p.setResultsFraction(0.0125); }, "resultsFraction",
         13},
        {"fraction absent", [](Preferences &p) { p.setResultsFraction(std::nullopt); },
         "resultsFraction", 0},
        {"per mille 1200", [](Preferences &p) { p.setResultsPerMille(1200); }, "resultsFraction",
         900},
        {"help tab 5", [](Preferences &p) { p.setHelpTab(5); }, "helpTab", 2},
        {"skip -3", [](Preferences &p) { p.setSkippedUpdateBuild(-3); }, "skippedUpdateBuild", 0},
        {"skip max",
         [](Preferences &p) { p.setSkippedUpdateBuild(std::numeric_limits<std::int64_t>::max()); },
         "skippedUpdateBuild", std::numeric_limits<std::int64_t>::max()},
        {"snake 2e6", [](Preferences &p) { p.setSnakeBest(2000000); }, "snakeBest", 1000000},
    };
    for (const WriteCase &c : cases) {
        // A new store per case means the key is missing, so even a write equal to the default,
        // such as folders on, counts as a change.
        auto fresh = std::make_shared<MemoryIntStore>();
        Preferences writer(fresh);
        ChangeCounter changes(writer);
        c.write(writer);
        EXPECT_EQ(fresh->intForKey(c.key), c.stored) << c.name;
        EXPECT_EQ(changes.count, 1) << c.name; // every first write to a missing key announces
    }
}

TEST_F(PreferencesTest, OnlyAWriteThatChangesTheStoreAnnouncesItself)
{
    ChangeCounter changes(prefs);
    bool storedBeforeObserver = false;
    // This observer looks into the store while the signal is being delivered, so the flag stays
    // false if the announcement comes before the write.
    QObject::connect(&prefs, &Preferences::didChange,
                     [&] { storedBeforeObserver = store->intForKey("fontSize") == 15; });

    prefs.setFontSize(15); // the default, but the key was missing
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(storedBeforeObserver);

    prefs.setFontSize(15);
    // Stored as 30, which makes this the second announcement; repeating 15 just before was silent.
    prefs.setFontSize(40);
    EXPECT_EQ(changes.count, 2);
    prefs.setFontSize(30); // clamped 40 is stored already
    prefs.setFontSize(99);
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(store->intForKey("fontSize"), 30);
}

TEST_F(PreferencesTest, RestoringDefaultsAnnouncesEachChangedKeyOnce)
{
    // Sets up one key away from its default, one already at it and one switch turned off. The
    // counter is attached afterwards so that these writes are not counted.
    prefs.setFontSize(20);
    prefs.setMaxDecimals(8);
    prefs.setFoldersEnabled(false);
    ChangeCounter changes(prefs);
    // Three of the four writes change something: fontSize goes from 20 to 15, currencyDecimals
    // from missing to 2 and foldersOff from 1 to 0. maxDecimals already holds 8 and stays silent.
    prefs.write("fontSize", 15, Preferences::fontRange);
    prefs.write("maxDecimals", 8, Preferences::decimalsRange);
    prefs.write("currencyDecimals", 2, Preferences::decimalsRange); // missing: stored and announced
    prefs.write("foldersOff", 0, {0, 1});
    EXPECT_EQ(changes.count, 3);
}

TEST_F(PreferencesTest, HelpOriginBypassesRangesAndAnnouncements)
{
    ChangeCounter changes(prefs);
    // Halves round away from zero, so 10.5 is stored as 11 and -10.5 as -11, and the origin reads
    // back in whole pixels.
    prefs.setHelpOrigin(QPointF(10.5, -10.5));
    EXPECT_EQ(store->intForKey("helpX"), 11);
    EXPECT_EQ(store->intForKey("helpY"), -11);
    EXPECT_EQ(store->intForKey("helpPlaced"), 1);
    EXPECT_EQ(prefs.helpOrigin(), QPointF(11, -11));

    // Clearing the origin only resets the flag. The old coordinates stay in the store, which is
    // why setting the flag again below brings the same point back.
    prefs.setHelpOrigin(std::nullopt);
    EXPECT_EQ(store->intForKey("helpPlaced"), 0);
    EXPECT_EQ(store->intForKey("helpX"), 11);
    EXPECT_EQ(prefs.helpOrigin(), std::nullopt);
    EXPECT_EQ(changes.count, 0);

    // Only exactly 1 counts as placed; a 2 is not clamped to 1 as it is for foldersOff.
    store->set(2, "helpPlaced");
    EXPECT_EQ(prefs.helpOrigin(), std::nullopt);
    store->set(1, "helpPlaced");
    EXPECT_EQ(prefs.helpOrigin(), QPointF(11, -11));
}

TEST_F(PreferencesTest, TwoPreferencesOverOneStoreSeeEachOthersWrites)
{
    Preferences other(store);
    // Neither object may keep its own copy of a value, or a write through one would go unseen by
    // the other.
    other.setEmBasePixels(24);
    EXPECT_EQ(prefs.emBasePixels(), 24);
    prefs.setDrawerOpen(false);
    EXPECT_FALSE(other.drawerOpen());
}

TEST(PreferencesOverUserDefaultsTest, SettingsPersistAcrossLaunches)
{
    // Has to exist before the defaults are created, and outlives both sets of them.
    const testing::TemporaryHome home;
    {
        // The block destroys the first preferences and defaults, so the values checked below come
        // from what was persisted, not from live objects.
        auto defaults = std::make_shared<platform::UserDefaults>("local.roravazivav.devev");
        Preferences prefs(std::make_shared<UserDefaultsIntStore>(defaults));
        prefs.setFontSize(18);
        prefs.setFoldersEnabled(false);
        // This is 2^53 + 1; a trip through a double would bring it back as 9007199254740992.
        prefs.setSkippedUpdateBuild(9007199254740993); // beyond a double's exact integers
    }
    auto defaults = std::make_shared<platform::UserDefaults>("local.roravazivav.devev");
    const Preferences prefs(std::make_shared<UserDefaultsIntStore>(defaults));
    EXPECT_EQ(prefs.fontSize(), 18);
    EXPECT_FALSE(prefs.foldersEnabled());
    EXPECT_EQ(prefs.skippedUpdateBuild(), 9007199254740993);
    // Never written in the first block, so it still reads as the default after reopening.
    EXPECT_EQ(prefs.maxDecimals(), 8);
}

TEST(PreferencesOverUserDefaultsTest, AKeyHoldingNoNumberIsPresentAndReadsAsZero)
{
    const testing::TemporaryHome home;
    auto defaults = std::make_shared<platform::UserDefaults>("local.roravazivav.devev");
    // Text and an array are planted directly, since the preference setters can only store
    // integers.
    defaults->set("large", "fontSize");
    defaults->set(nlohmann::json::array({1, 2}), "updatesOff");
    UserDefaultsIntStore store(defaults);
    // A present key without a number gives 0 and a missing one gives no value; Preferences uses
    // its default only for the latter.
    EXPECT_EQ(store.intForKey("fontSize"), 0);
    EXPECT_EQ(store.intForKey("missing"), std::nullopt);

    const Preferences prefs(std::make_shared<UserDefaultsIntStore>(defaults));
    EXPECT_EQ(prefs.fontSize(), 11); // present, 0, clamped
    // The array under updatesOff also reads as 0, and an inverted switch at 0 is on.
    EXPECT_TRUE(prefs.autoUpdateCheck());
}

} // namespace
} // namespace devev
