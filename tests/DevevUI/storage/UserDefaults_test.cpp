#include "StorageTestSupport.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <limits>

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
    EXPECT_EQ(readBytes(file),
              "{\n"
              "  \"NSWindow Frame DevevMainWindow\" : \"{{10, 20}, {800, 600}}\",\n"
              "  \"flag\" : true,\n"
              "  \"fontSize\" : 15\n"
              "}");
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
        defaults.set(c.stored, "key");
        EXPECT_EQ(defaults.integer("key"), c.expected) << c.stored.dump();
    }
    EXPECT_EQ(defaults.integer("missing"), 0);
}

TEST_F(UserDefaultsTest, TwoHoldersOfOneDomainKeepEachOthersKeys)
{
    UserDefaults first(QStringLiteral("local.roravazivav.devev"));
    UserDefaults second(QStringLiteral("local.roravazivav.devev"));
    first.set(18, "fontSize");
    second.set(1, "foldersOff");
    first.set(4, "maxDecimals");
    const UserDefaults reader(QStringLiteral("local.roravazivav.devev"));
    EXPECT_EQ(reader.integer("fontSize"), 18);
    EXPECT_EQ(reader.integer("foldersOff"), 1);
    EXPECT_EQ(reader.integer("maxDecimals"), 4);
}

TEST_F(UserDefaultsTest, AFileThatCannotBeDecodedIsKeptAsideBeforeItIsReplaced)
{
    writeBytes(file, "{\"fontSize\" : 1");
    UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    EXPECT_EQ(defaults.object("fontSize"), std::nullopt);
    defaults.set(20, "fontSize");
    EXPECT_EQ(readBytes(file), "{\n  \"fontSize\" : 20\n}");
    const QStringList aside
        = QDir(home.configHome()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readBytes(home.configHome() + QLatin1Char('/') + aside.front()), "{\"fontSize\" : 1");
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheChangeAndTriesAgain)
{
    writeBytes(home.configHome(), "a file where the config folder belongs");
    UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    defaults.set(22, "fontSize");
    EXPECT_EQ(defaults.integer("fontSize"), 22);
    EXPECT_FALSE(defaults.synchronize());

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
    EXPECT_TRUE(UserDefaults::removePersistentDomain(QStringLiteral("local.vexlo.app")));
}

} // namespace
} // namespace devev::platform
