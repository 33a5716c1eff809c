/*
 * Drives a settings store that keeps each domain in one JSON file under the config folder, and
 * holds its answers against the bytes on disk. The fixture gives a test its own temporary home;
 * the test then plants a good, broken or blocked file where the store will look and works through
 * set, synchronize or the static domain functions. Several tests open a new store on the same
 * domain at the end, so that the answer does not rest on what the first object remembers.
 */
#include "StorageTestSupport.h"
#include "platform/UserDefaults.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include <QDir>
#include <QFile>

namespace devev::platform {
namespace {

using Json = nlohmann::json;
using testing::readBytes;
using testing::writeBytes;

class UserDefaultsTest : public ::testing::Test
{
protected:
    // Declared before file, whose path is built from it: members are initialised in the order they
    // stand in.
    testing::TemporaryHome home;
    QString file = home.configHome() + QStringLiteral("/local.roravazivav.devev.json");
};

TEST_F(UserDefaultsTest, EachChangeIsWrittenAtOnceAsSortedPrettyJson)
{
    UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    EXPECT_EQ(UserDefaults::fileOf(QStringLiteral("local.roravazivav.devev")), file);
    defaults.set(15, "fontSize");
    defaults.set("{{10, 20}, {800, 600}}", "NSWindow Frame DevevMainWindow");
    defaults.set(true, "flag");
    // No synchronize comes between set and this read, so the write must have happened inside set.
    // The keys come out in byte order, not in the order they were set: the capital N sorts before
    // the small letters, and "flag" before "fontSize".
    EXPECT_EQ(readBytes(file),
              "{\n"
              "  \"NSWindow Frame DevevMainWindow\" : \"{{10, 20}, {800, 600}}\",\n"
              "  \"flag\" : true,\n"
              "  \"fontSize\" : 15\n"
              "}");
    // Setting null removes the key instead of storing a null: the domain read back from disk has
    // two keys left.
    defaults.set(nullptr, "flag");
    EXPECT_EQ(defaults.object("flag"), std::nullopt);
    EXPECT_EQ(
        UserDefaults::persistentDomain(QStringLiteral("local.roravazivav.devev")),
        (Json{{"NSWindow Frame DevevMainWindow", "{{10, 20}, {800, 600}}"}, {"fontSize", 15}}));
}

struct IntegerCase
{
    Json stored;
    std::int64_t expected;
};

TEST_F(UserDefaultsTest, IntegerReadingAcceptsWhateverIsStored)
{
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    constexpr auto minimum = std::numeric_limits<std::int64_t>::min();
    // Fractions are cut towards zero (-3.9 gives -3), and numbers beyond 64 signed bits stop at
    // the nearest limit. Text gives the number it begins with, after spaces and a sign, so "
    // 42abc" gives 42. Text without such a number, arrays and objects give 0.
    const IntegerCase cases[] = {
        {42, 42},
        {-42, -42},
        {true, 1},
        {false, 0},
        {3.9, 3},
        {-3.9, -3},
        {1e300, maximum},
        {-1e300, minimum},
        {std::numeric_limits<std::uint64_t>::max(), maximum},
        {"  42abc", 42},
        {"-17", -17},
        {"+8", 8},
        {"abc", 0},
        {"99999999999999999999", maximum},
        {Json::array({1}), 0},
        {Json{{"a", 1}}, 0},
    };
    UserDefaults defaults(QStringLiteral("test.integers"));
    for (const IntegerCase &c : cases) {
        // One key serves all rows, so a value also has to replace one of another type, as when 3.9
        // follows false.
        defaults.set(c.stored, "key");
        EXPECT_EQ(defaults.integer("key"), c.expected) << c.stored.dump();
    }
    // A missing key gives 0 just as a stored 0 does; only object can tell the two apart, by its
    // nullopt.
    EXPECT_EQ(defaults.integer("missing"), 0);
}

TEST_F(UserDefaultsTest, TwoHoldersOfOneDomainKeepEachOthersKeys)
{
    // Both holders are made before anything is written, so neither can have read the other's keys
    // when it started.
    UserDefaults first(QStringLiteral("local.roravazivav.devev"));
    UserDefaults second(QStringLiteral("local.roravazivav.devev"));
    first.set(18, "fontSize");
    second.set(1, "foldersOff");
    // The first holder writes again after the second. Were it to write out only what it has set
    // itself, foldersOff would be lost and the reader would get 0 for it.
    first.set(4, "maxDecimals");
    const UserDefaults reader(QStringLiteral("local.roravazivav.devev"));
    EXPECT_EQ(reader.integer("fontSize"), 18);
    EXPECT_EQ(reader.integer("foldersOff"), 1);
    EXPECT_EQ(reader.integer("maxDecimals"), 4);
}

TEST_F(UserDefaultsTest, AFileThatCannotBeDecodedIsKeptAsideBeforeItIsReplaced)
{
    // The closing brace is missing, so the text is not valid JSON although its one key could be
    // made out by eye.
    writeBytes(file, "{\"fontSize\" : 1");
    UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    EXPECT_EQ(defaults.object("fontSize"), std::nullopt);
    defaults.set(20, "fontSize");
    EXPECT_EQ(readBytes(file), "{\n  \"fontSize\" : 20\n}");
    // The pattern leaves the end of the name open; what counts is that exactly one copy was put
    // aside, with the old bytes unchanged.
    const QStringList aside
        = QDir(home.configHome()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readBytes(home.configHome() + QLatin1Char('/') + aside.front()), "{\"fontSize\" : 1");
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheChangeAndTriesAgain)
{
    // With a plain file at the folder's path, the domain's file cannot be made beneath it.
    writeBytes(home.configHome(), "a file where the config folder belongs");
    UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    defaults.set(22, "fontSize");
    EXPECT_EQ(defaults.integer("fontSize"), 22);
    EXPECT_FALSE(defaults.synchronize());

    // Once the obstacle is gone, synchronize alone has to write the value: no further set is made.
    // The new store below then reads 22 from the file.
    QFile::remove(home.configHome());
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(QStringLiteral("local.roravazivav.devev")).integer("fontSize"), 22);
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsNeverReplaced)
{
    QDir().mkpath(file); // a folder where the domain's file belongs
    UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    defaults.set(22, "fontSize");
    EXPECT_FALSE(defaults.synchronize());
    // Unlike a file with broken JSON, what cannot be read at all is neither put aside nor
    // replaced, because nobody can tell what it holds.
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_EQ(UserDefaults::persistentDomain(QStringLiteral("local.roravazivav.devev")),
              std::nullopt);
}

TEST_F(UserDefaultsTest, ADomainCanBeReadWholeAndRemoved)
{
    writeBytes(home.configHome() + QStringLiteral("/local.vexlo.app.json"),
               R"({"fontSize": 17, "snakeStyle": "neon", "list": [1, 2]})");
    EXPECT_EQ(UserDefaults::persistentDomain(QStringLiteral("local.vexlo.app")),
              (Json{{"fontSize", 17}, {"snakeStyle", "neon"}, {"list", {1, 2}}}));
    EXPECT_TRUE(UserDefaults::removePersistentDomain(QStringLiteral("local.vexlo.app")));
    EXPECT_EQ(UserDefaults::persistentDomain(QStringLiteral("local.vexlo.app")), std::nullopt);
    // Removing a domain that is already gone counts as success, so a caller may repeat the
    // removal.
    EXPECT_TRUE(UserDefaults::removePersistentDomain(QStringLiteral("local.vexlo.app")));
}

TEST_F(UserDefaultsTest, AValueNestedTooDeepToWriteBackIsDroppedAndTheSettingsStillSave)
{
    // Another holder's key, 600 arrays deep: more than a file of this application may nest.
    const QByteArray deep = QByteArray(600, '[') + QByteArray(600, ']');
    writeBytes(file,
               "{\"fontSize\" : 12, \"other\" : {\"deep\" : " + deep + "}, \"kept\" : [[1]]}");
    UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    std::vector<QString> failures;
    defaults.onWriteFailure = [&](const QString &reason) { failures.push_back(reason); };
    // This set has to write the whole domain, including the key it did not touch. The whole of
    // "other" is dropped, not just its deep part, while the shallow "kept" stays; otherwise one
    // unwritable value would block each later save.
    defaults.set(20, "fontSize");
    defaults.set(4, "maxDecimals");
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(UserDefaults::persistentDomain(QStringLiteral("local.roravazivav.devev")),
              (Json{{"fontSize", 20}, {"kept", {{1}}}, {"maxDecimals", 4}}));
}

TEST_F(UserDefaultsTest, EveryFailedWriteTellsWhy)
{
    const struct
    {
        const char *name;
        std::function<void()> prepare;
        const char *reason;
    } rows[] = {
        {"a file where the folder belongs",
         [this] { writeBytes(home.configHome(), "not a folder"); }, "Not a directory"},
        {"a folder where the file belongs", [this] { QDir().mkpath(file); }, "Is a directory"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the row before left at this path: a folder goes with the first call, a plain
        // file with the second.
        QDir(home.configHome()).removeRecursively();
        QFile::remove(home.configHome());
        row.prepare();
        UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
        std::vector<QString> failures;
        defaults.onWriteFailure = [&](const QString &reason) { failures.push_back(reason); };
        defaults.set(22, "fontSize");
        // One failed set reports exactly one reason, in the system's words for ENOTDIR or EISDIR.
        EXPECT_EQ(failures, std::vector<QString>{QString::fromLatin1(row.reason)});
    }
}

TEST_F(UserDefaultsTest, AnUndecodableFileCanBeReplacedAtOnceSoThatItIsFoundOnce)
{
    EXPECT_EQ(UserDefaults(QStringLiteral("local.roravazivav.devev")).stateAtStart(),
              UserDefaults::FileState::missing);
    // With no file there is nothing to replace, which is answered with false; no copy is put aside
    // either, as the count of one further down shows.
    EXPECT_FALSE(UserDefaults(QStringLiteral("local.roravazivav.devev")).replaceUndecodableFile());
    writeBytes(file, "{ not json");
    UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    EXPECT_EQ(defaults.stateAtStart(), UserDefaults::FileState::undecodable);
    EXPECT_TRUE(defaults.replaceUndecodableFile());
    // An empty domain is still written as a valid object, so the next store starts in the state
    // read and the damage is not reported again.
    EXPECT_EQ(readBytes(file), "{\n\n}");
    EXPECT_EQ(QDir(home.configHome()).entryList({QStringLiteral("*.unreadable-*")}).size(), 1);
    EXPECT_EQ(UserDefaults(QStringLiteral("local.roravazivav.devev")).stateAtStart(),
              UserDefaults::FileState::read);
}

} // namespace
} // namespace devev::platform
