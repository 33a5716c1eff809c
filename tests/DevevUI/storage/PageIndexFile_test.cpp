// "pages.json" is written straight from the library's records and read a sheet at a time: what it
// writes is what the sorted JSON writer lays out for the same value, byte for byte, and what it
// reads is what a whole JSON value of the file says.
#include "platform/SortedJson.h"
#include "storage/PageIndexFile.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace devev {
namespace {

using Json = nlohmann::json;
using Page = PageLibrary::Page;
using Group = PageLibrary::Group;
using Index = PageLibrary::Index;

// QString's toStdString converts to UTF-8, the encoding nlohmann::json expects of its strings.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The index as a JSON value, each key as the file format names it.
Json asJson(const Index &index)
{
    Json root = Json::object();
    // Made an array before the loop, since an index without sheets has to give [] and an unset
    // Json value would be null.
    root["pages"] = Json::array();
    for (const Page &page : index.pages) {
        // Every inner pair starts with a string, so nlohmann::json takes the braces for an object
        // and not for an array of arrays.
        Json object = {{"id", utf8(page.id)},
                       {"name", utf8(page.name)},
                       {"created", page.created.secondsSince1970},
                       {"pinned", page.pinned}};
        // An unset color or group leaves its key out altogether; null is not written for it.
        if (page.color)
            object["color"] = utf8(*page.color);
        if (page.group)
            object["group"] = utf8(*page.group);
        root["pages"].push_back(object);
    }
    root["groups"] = Json::array();
    // Unset groups still give an empty "groups" array, unlike the optional members below. value_or
    // returns a vector by value, which the loop keeps alive until it ends.
    for (const Group &group : index.groups.value_or(std::vector<Group>{}))
        root["groups"].push_back(
            {{"id", utf8(group.id)}, {"name", utf8(group.name)}, {"collapsed", group.collapsed}});
    if (index.selected)
        root["selected"] = utf8(*index.selected);
    // Set but empty differs from unset: the first gives "pendingDelete" with an empty array, the
    // second no key.
    if (index.pendingDelete) {
        root["pendingDelete"] = Json::array();
        for (const QString &id : *index.pendingDelete)
            root["pendingDelete"].push_back(utf8(id));
    }
    return root;
}

Index sampleIndex()
{
    Index index;
    // The values strain the number and text output: times that are fractional, zero, negative,
    // tiny and as large as 2 to the 60th, and names with quotes, a backslash, a slash, control
    // characters, an emoji, or nothing at all. The tests pick sheets by position: [1] has both a
    // color and a group, [2] is the one given an unwritable time.
    index.pages = {
        {QStringLiteral("A"), QStringLiteral("Budget"), std::nullopt, Instant(1717581600.25),
         std::nullopt, false},
        {QStringLiteral("B"), QStringLiteral("a/b \"q\" \\ \t\u0001 Grüße 🧮"),
         QStringLiteral("DFFF57"), Instant(0), QStringLiteral("G"), true},
        {QStringLiteral("C"), QString(), std::nullopt, Instant(-1.5), QStringLiteral("G"), false},
        {QStringLiteral("D"), QStringLiteral("\u202Etxt.exe"), QStringLiteral("FF6B6B"),
         Instant(0.00001), std::nullopt, true},
        {QStringLiteral("E"), QStringLiteral("Far"), std::nullopt, Instant(0x1.0p60), std::nullopt,
         false},
    };
    index.groups = std::vector<Group>{{QStringLiteral("G"), QStringLiteral("Folder / 1"), true},
                                      {QStringLiteral("H"), QStringLiteral("\n"), false}};
    index.selected = QStringLiteral("B");
    // Neither identifier is a listed sheet, and they stand out of alphabetical order, which asJson
    // keeps.
    index.pendingDelete = std::vector<QString>{QStringLiteral("Z"), QStringLiteral("Y")};
    return index;
}

TEST(PageIndexFileTest, TheIndexIsWrittenAsTheSortedJsonWriterLaysItOut)
{
    const Index full = sampleIndex();
    Index bare;
    Index noFolders = full;
    noFolders.groups.reset();
    noFolders.selected.reset();
    noFolders.pendingDelete = std::vector<QString>{};
    Index oneSheet;
    oneSheet.pages = {full.pages[1]};
    const std::pair<const char *, Index> cases[] = {
        {"every member", full},
        {"nothing", bare},
        {"no folders, no selection, an empty deletion", noFolders},
        {"one sheet", oneSheet},
    };
    for (const auto &[name, index] : cases) {
        const auto written = index.encode();
        ASSERT_TRUE(written) << name;
        const auto expected
            = platform::writeSortedJson(asJson(index), platform::JsonLayout::pretty);
        ASSERT_TRUE(expected) << name;
        EXPECT_EQ(written->toStdString(), *expected) << name;
        // And it reads back as it was.
        const auto read = Index::decode(*written);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(read->pages, index.pages) << name;
    }

    Index endless = full;
    // JSON has no form for NaN. "C" is third of five, so encode must give up the whole index even
    // though "A" and "B" before it can be written.
    endless.pages[2].created = Instant(std::nan(""));
    EXPECT_EQ(endless.encode(), std::nullopt);
    EXPECT_EQ(Index::encodedSizeOfOneMore(endless.pages[2]), std::nullopt);
}

TEST(PageIndexFileTest, OneMoreSheetAddsWhatItsSizeSays)
{
    const Index full = sampleIndex();
    for (const Page &page : full.pages) {
        // Starts at 1 because a sheet that follows another also brings a separating comma, which
        // the first sheet of an empty list does not.
        for (std::size_t listed = 1; listed <= full.pages.size(); ++listed) {
            Index before = full;
            // Only ever shortens the list: with listed at 2, "A" and "B" stay and the page becomes
            // the third, even if it repeats one of them.
            before.pages.resize(listed);
            Index after = before;
            after.pages.push_back(page);
            // The right side is an optional, so a size that could not be told fails the comparison
            // too.
            EXPECT_EQ(after.encode()->size() - before.encode()->size(),
                      Index::encodedSizeOfOneMore(page))
                << page.id.toStdString() << " after " << listed;
        }
    }
}

// The sheets are taken from the parse as it goes; what comes out is what the file's whole value
// holds under "pages", whatever else stands around it.
TEST(PageIndexFileTest, TheSheetsAreThoseOfTheRootsLastPagesMember)
{
    // Only these three members are given, so the cases that expect a sheet also show that the
    // others may be absent.
    const QByteArray a = R"({"id":"A","name":"a","created":1})";
    const QByteArray b = R"({"id":"B","name":"b","created":2})";
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<QStringList> ids; // nothing: not an index
    };
    // A wrong element or a missing time refuses the whole file, while an unusable identifier drops
    // just its own sheet. Faults count only in the last root "pages": [1] followed by [b] gives
    // "B", but [a] followed by [b,2] gives nothing. In "cut short" sheet "A" is complete before
    // the input ends, so sheets already taken must not be handed out until the parse has
    // succeeded.
    const Case cases[] = {
        {"one", "{\"pages\":[" + a + "]}", QStringList{"A"}},
        {"a later pages replaces an earlier one", "{\"pages\":[" + a + "],\"pages\":[" + b + "]}",
         QStringList{"B"}},
        {"even a broken one", "{\"pages\":[1],\"pages\":[" + b + "]}", QStringList{"B"}},
        {"and is broken in turn", "{\"pages\":[" + a + "],\"pages\":[" + b + ",2]}", std::nullopt},
        {"a later null", "{\"pages\":[" + a + "],\"pages\":null}", std::nullopt},
        {"pages elsewhere",
         "{\"x\":{\"pages\":[1]},\"y\":[{\"pages\":[" + b + "]}],\"pages\":[" + a + "]}",
         QStringList{"A"}},
        {"pages inside a sheet", R"({"pages":[{"id":"A","name":"a","created":1,"pages":[2]}]})",
         QStringList{"A"}},
        {"sheets in an object", "{\"pages\":{\"a\":" + a + "}}", std::nullopt},
        {"sheets in an array", "{\"pages\":[[" + a + "]]}", std::nullopt},
        {"a text among them", "{\"pages\":[" + a + ",\"b\"]}", std::nullopt},
        {"a sheet without a time", R"({"pages":[{"id":"A","name":"a"}]})", std::nullopt},
        {"an identifier that names no file is left out alone",
         "{\"pages\":[{\"id\":\"..\",\"name\":\"up\",\"created\":3}," + b + "]}", QStringList{"B"}},
        {"no pages", R"({"groups":[]})", std::nullopt},
        {"not an object", "[{\"pages\":[" + a + "]}]", std::nullopt},
        {"cut short", "{\"pages\":[" + a + "]", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto index = Index::decode(c.bytes);
        // Stops the test on a mismatch, so past the check below both optionals hold a value and
        // *c.ids may be read.
        ASSERT_EQ(index.has_value(), c.ids.has_value()) << c.name;
        if (!index)
            continue;
        QStringList ids;
        for (const Page &page : index->pages)
            ids.push_back(page.id);
        // Compares order and count as well, so a sheet left over from a replaced "pages" would
        // show.
        EXPECT_EQ(ids, *c.ids) << c.name;
    }
}

} // namespace
} // namespace devev
