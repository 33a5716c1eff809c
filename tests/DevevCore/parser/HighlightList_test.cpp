// A line's highlights kept in a word or a block of narrow highlights: they read back exactly as a
// std::vector<Highlight> of the same highlights would, on both sides of every form's boundary.

#include "parser/HighlightList.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace devev {

// GoogleTest finds this by argument lookup in the namespace of Highlight and uses it in failure
// messages and in the PrintToString traces below. The role is printed as a number because the
// tests also use values such as 16 and 255, cast to Role.
inline void PrintTo(const Highlight &highlight, std::ostream *os)
{
    *os << "{" << highlight.range.location << ", " << highlight.range.length << ", "
        << static_cast<int>(highlight.role) << "}";
}

namespace {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
// The longest length a packed highlight holds, 24 bits' worth or 16,777,215. Its location isn't
// bound by this: the cases below keep int32Max and int32Min in a packed block.
constexpr std::int32_t largestPacked = (1 << 24) - 1;
// Bounds both location and length of a tiny highlight; 64 in either one needs a compact block.
constexpr std::int32_t largestTiny = 63;
// Bounds both location and length of a compact highlight, 16,383; 16,384 in either one needs a
// packed block.
constexpr std::int32_t largestCompact = (1 << 14) - 1;
// The last role that fits in four bits, the limit for the word and for tiny and compact blocks.
// Role 16 needs a packed block however small the range is.
constexpr auto largestRole = static_cast<Role>(15);

using Storage = HighlightList::Storage;

Highlight make(std::int64_t location, std::int64_t length, Role role)
{
    return Highlight{HighlightRange(location, length), role};
}

// Reads the list through its iterators alone, so a comparison of the result doesn't lean on the
// list's own operator==.
std::vector<Highlight> contents(const HighlightList &list)
{
    std::vector<Highlight> out;
    for (const Highlight &highlight : list)
        out.push_back(highlight);
    return out;
}

// Adds one highlight at a time, so the list passes through each form its growing contents need.
// The tests set this against append, which gets all the highlights in one call.
HighlightList listOf(const std::vector<Highlight> &highlights)
{
    HighlightList list;
    for (const Highlight &highlight : highlights)
        list.push_back(highlight);
    return list;
}

// The narrowest block holding a highlight: what a list of it among more small highlights than the
// word holds turns into.
struct BlockCase
{
    Highlight highlight;
    // The form expected wherever the highlight stands in the list, since one highlight too large
    // for a form widens the whole block.
    Storage block;
};

// Puts each case among largestInWord small highlights, which makes one more than the word holds
// and so forces a block. The block's form then depends on the given highlight alone, as its
// neighbours fit the tiny form.
TEST(HighlightList, ReadsBackEveryHighlightAtTheBlockFormsBoundaries)
{
    // The cases come in pairs around each limit: 63 is tiny and 64 compact, 16,383 is compact and
    // 16,384 packed, role 15 is compact and 16 packed. A negative location needs a packed block,
    // while a negative length, or one above 24 bits, needs a wide one.
    const std::vector<BlockCase> cases = {
        {make(0, 0, Role::number), Storage::tiny},
        {make(largestTiny, largestTiny, largestRole), Storage::tiny},
        {make(largestTiny + 1, 0, Role::number), Storage::compact},
        {make(0, largestTiny + 1, Role::comment), Storage::compact},
        {make(largestCompact, largestCompact, largestRole), Storage::compact},
        {make(largestCompact + 1, 1, Role::op), Storage::packed},
        {make(1, largestCompact + 1, Role::comment), Storage::packed},
        {make(1, 1, static_cast<Role>(16)), Storage::packed},
        {make(1, 1, static_cast<Role>(255)), Storage::packed},
        {make(int32Max, largestPacked, Role::comment), Storage::packed},
        {make(int32Min, largestPacked, Role::op), Storage::packed},
        {make(-1, 5, Role::unit), Storage::packed},
        {make(10'000'000, 10'000'000, Role::comment), Storage::packed},
        {make(0, largestPacked + 1, Role::comment), Storage::wide},
        {make(7, int32Max, Role::label), Storage::wide},
        {make(7, -1, Role::text), Storage::wide},
        {make(int32Max, int32Min, static_cast<Role>(255)), Storage::wide},
    };
    const Highlight before = make(3, 4, Role::keyword);
    // Starts at 61 and ends at 63, still tiny. It differs from the other neighbours so that a
    // highlight lost or swapped at the end shows up.
    const Highlight after = make(largestTiny - 2, 2, Role::ref);
    for (const BlockCase &entry : cases) {
        SCOPED_TRACE(testing::PrintToString(entry.highlight));
        // First, in the middle and last, one at a time and all at once.
        for (std::size_t at = 0; at <= HighlightList::largestInWord; ++at) {
            std::vector<Highlight> expected(HighlightList::largestInWord, before);
            expected.back() = after;
            // With largestInWord at 6, the neighbours fill 0 to 5 and `at` runs from 0 to 6, so
            // the last pass inserts behind `after`.
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), entry.highlight);
            HighlightList pushed = listOf(expected);
            HighlightList appended;
            appended.append(expected);
            for (const HighlightList *list : {&pushed, &appended}) {
                EXPECT_EQ(contents(*list), expected) << at;
                EXPECT_EQ((*list)[at], entry.highlight) << at;
                EXPECT_EQ(list->storage(), entry.block) << at;
            }
            // Letting go of spare room must not change the form here: seven highlights are still
            // too many for the word, and the widest one is still among them.
            pushed.shrink_to_fit();
            EXPECT_EQ(pushed, expected) << at;
            EXPECT_EQ(pushed.storage(), entry.block) << at;
        }
    }
}

// Highlights the word holds share its bits: the fewer they are, the larger each may be. Each is
// held by its distance from the end of the one before (from 0 for the first): one of a list of
// `count` is given here so, the others one unit apart and one unit long.
struct InWordCase
{
    std::size_t count;
    // May be negative, which makes the highlight start before the end of the one before it, or
    // before 0 if it is the first.
    std::int64_t distance;
    std::int64_t length;
    Role role;
    // Whether the word takes the whole list. One highlight that doesn't fit sends all of them to a
    // block.
    bool inWord;
};

// Builds the list by walking from end to end. For count 3, distance 5 and length 2 at position 1,
// it gives {1, 1}, then 2 + 5 = 7 for {7, 2}, then 9 + 1 = 10 for {10, 1}.
std::vector<Highlight> spacedList(const InWordCase &entry, std::size_t at)
{
    std::vector<Highlight> highlights;
    std::int64_t end = 0;
    for (std::size_t i = 0; i < entry.count; ++i) {
        const bool given = i == at;
        highlights.push_back(make(end + (given ? entry.distance : 1), given ? entry.length : 1,
                                  given ? entry.role : Role::variable));
        end = highlights.back().range.end();
    }
    return highlights;
}

TEST(HighlightList, HoldsAFewCloseHighlightsInTheWord)
{
    // The largest distance and length the word holds for each count of highlights.
    constexpr std::int64_t largest[][2] = {{(1 << 28) - 1, (1 << 28) - 1},
                                           {(1 << 13) - 1, (1 << 13) - 1},
                                           {255, 255},
                                           {63, 31},
                                           {7, 31},
                                           {3, 15}};
    // Ties the table to the list: a change of largestInWord doesn't compile until there is a row
    // for each count. With four bits for the role, each row comes to 60 bits in all: 1 x (28 + 28
    // + 4), 2 x (13 + 13 + 4), 3 x (8 + 8 + 4), 4 x (6 + 5 + 4), 5 x (3 + 5 + 4) and 6 x (2 + 4 +
    // 4).
    static_assert(std::size(largest) == HighlightList::largestInWord);
    std::vector<InWordCase> cases;
    for (std::size_t count = 1; count <= HighlightList::largestInWord; ++count) {
        const auto [distance, length] = largest[count - 1];
        // Distance, length and role are at their largest together, so a field that spills into its
        // neighbour's bits changes what is read back.
        cases.push_back({count, distance, length, largestRole, true});
        cases.push_back({count, 0, 0, Role::number, true});
        // From here on, each case goes past a limit while the other values stay small, so that one
        // limit alone must keep the list out of the word.
        cases.push_back({count, distance + 1, 0, Role::number, false});
        cases.push_back({count, 0, length + 1, Role::comment, false});
        cases.push_back({count, 0, 0, static_cast<Role>(16), false});
        cases.push_back({count, 0, -1, Role::number, false});
        // Twice int32Min is -2^32, whose low 32 bits are all zero: cut to 32 bits, it would look
        // like a distance of 0. The negative length rules out the word as well.
        cases.push_back({count, std::int64_t{int32Min} * 2, int32Min, Role::text, false});
        // Starting before the end of the one before, or before 0.
        cases.push_back({count, -1, 1, Role::number, false});
    }
    for (const InWordCase &entry : cases) {
        // The limits hold for each position, so the given highlight is tried in all of them.
        for (std::size_t at = 0; at < entry.count; ++at) {
            const std::vector<Highlight> expected = spacedList(entry, at);
            SCOPED_TRACE(testing::PrintToString(expected));
            const HighlightList pushed = listOf(expected);
            HighlightList appended;
            appended.append(expected);
            HighlightList reserved;
            // Room for more than the list needs puts the highlights in a block first;
            // shrink_to_fit then has to move them into the word, or keep the block if they don't
            // fit.
            reserved.reserve(entry.count + 3);
            reserved.append(expected);
            reserved.shrink_to_fit();
            for (const HighlightList *list :
                 std::initializer_list<const HighlightList *>{&pushed, &appended, &reserved}) {
                EXPECT_EQ(contents(*list), expected);
                // Compares two truth values, because the block form taken by a list that doesn't
                // fit varies from case to case and is tested elsewhere.
                EXPECT_EQ(list->storage() == Storage::inWord, entry.inWord);
            }
            // Holds for both outcomes: in the word the capacity is the count, and a shrunk block
            // has no spare room either.
            EXPECT_EQ(reserved.capacity(), entry.count);
        }
    }
}

TEST(HighlightList, GrowsFromTheWordThroughEveryBlockForm)
{
    struct Step
    {
        // The highlight to add; the two fields after it are the list's state right after that
        // push.
        Highlight highlight;
        Storage storage;
        std::size_t capacity;
    };
    // A second highlight the word holds with a large first one only as a block.
    const std::vector<Step> large = {
        {make(1 << 20, 1, Role::label), Storage::inWord, 1},
        {make(2, 3, Role::number), Storage::packed, 2},
    };
    // Nor one that starts before the end of the one before.
    const std::vector<Step> backwards = {
        {make(10, 1, Role::number), Storage::inWord, 1},
        {make(5, 1, Role::op), Storage::tiny, 2},
    };
    // Six highlights fill the word, and the seventh doubles the room to 12 in a block. The form
    // then widens within that room and doesn't narrow again: {9, 9} would be tiny on its own but
    // stays compact behind {64, 2}. The thirteenth highlight both outgrows the 12 places and needs
    // the wide form, so room and form change in one push.
    const std::vector<Step> wider = {
        {make(0, 1, Role::number), Storage::inWord, 1},
        {make(2, 1, Role::op), Storage::inWord, 2},
        {make(4, 1, Role::number), Storage::inWord, 3},
        {make(6, 1, Role::unit), Storage::inWord, 4},
        {make(8, 3, Role::unit), Storage::inWord, 5},
        {make(12, 2, Role::keyword), Storage::inWord, 6},
        {make(63, 63, Role::unit), Storage::tiny, 12},
        {make(6, 2, Role::keyword), Storage::tiny, 12},
        {make(64, 2, Role::keyword), Storage::compact, 12},
        {make(9, 9, Role::keyword), Storage::compact, 12},
        {make(20, largestCompact + 1, Role::comment), Storage::packed, 12},
        {make(-3, 1, Role::number), Storage::packed, 12},
        {make(5, largestPacked + 1, Role::comment), Storage::wide, 24},
        {make(1, 1, Role::number), Storage::wide, 24},
    };
    for (const std::vector<Step> *sequence : {&large, &backwards, &wider}) {
        HighlightList list;
        std::vector<Highlight> expected;
        for (const Step &step : *sequence) {
            SCOPED_TRACE(testing::PrintToString(step.highlight));
            list.push_back(step.highlight);
            expected.push_back(step.highlight);
            EXPECT_EQ(list, expected);
            EXPECT_EQ(list.storage(), step.storage);
            EXPECT_EQ(list.capacity(), step.capacity);
        }
        list.shrink_to_fit();
        EXPECT_EQ(list, expected);
        EXPECT_EQ(list.capacity(), expected.size());
        // Shrinking cuts the room to the size but keeps the form, because the highlight that
        // called for it is still in the list.
        EXPECT_EQ(list.storage(), sequence->back().storage);
    }
}

// A list moved so that a location leaves its form's range turns into a form that holds it.
TEST(HighlightList, MovesAcrossTheFormsBoundaries)
{
    struct MoveCase
    {
        std::vector<Highlight> highlights;
        std::int64_t delta;
        // The form after shrink_to_fit and before the move. The check on it makes sure that a case
        // starts where its name for the boundary says.
        Storage before;
        Storage after;
    };
    // The word holds the first location as its distance from 0, the others from the one before.
    const std::vector<Highlight> two = {make(0, 2, Role::number), make(3, 1, Role::op)};
    // The first location is 1, so a move by 254 gives a first distance of 255, the most for three
    // highlights, and 255 gives 256. The distances between the highlights don't change in a move.
    const std::vector<Highlight> three
        = {make(1, 1, Role::number), make(3, 1, Role::op), make(5, 2, Role::unit)};
    const std::vector<Highlight> four = {make(0, 20, Role::label), make(21, 1, Role::number),
                                         make(23, 1, Role::op), make(25, 2, Role::unit)};
    const std::vector<Highlight> five
        = {make(0, 3, Role::number), make(4, 2, Role::unit), make(7, 1, Role::op),
           make(9, 3, Role::number), make(13, 5, Role::unit)};
    const std::vector<Highlight> six
        = {make(1, 2, Role::number), make(4, 1, Role::op),      make(6, 3, Role::number),
           make(10, 1, Role::op),    make(12, 2, Role::number), make(15, 4, Role::unit)};
    // One highlight more than the word holds, so this list starts in a tiny block. Its last
    // location, 20, is the one that reaches 63 after a move by 43.
    std::vector<Highlight> seven = six;
    seven.push_back(make(20, 1, Role::op));
    std::vector<Highlight> sevenCompact = seven;
    // A length of 100 is too much for tiny, while the locations stay small.
    sevenCompact[0] = make(0, 100, Role::comment);
    // A list leaving the word takes the narrowest block that holds it: `two` moved by 8192 is
    // compact, `five` moved by 8 is tiny. A block whose form is left behind goes straight to
    // packed instead: `seven` moved by 44 reaches location 64, which compact could hold, yet it
    // ends up packed.
    const std::vector<MoveCase> cases = {
        {{make(0, 2, Role::number)}, (1 << 28) - 1, Storage::inWord, Storage::inWord},
        {{make(0, 2, Role::number)}, 1 << 28, Storage::inWord, Storage::packed},
        {two, 8191, Storage::inWord, Storage::inWord},
        {two, 8192, Storage::inWord, Storage::compact},
        {two, -1, Storage::inWord, Storage::packed},
        {three, 254, Storage::inWord, Storage::inWord},
        {three, 255, Storage::inWord, Storage::compact},
        {four, 63, Storage::inWord, Storage::inWord},
        {four, 64, Storage::inWord, Storage::compact},
        {five, 7, Storage::inWord, Storage::inWord},
        {five, 8, Storage::inWord, Storage::tiny},
        {six, 2, Storage::inWord, Storage::inWord},
        {six, 3, Storage::inWord, Storage::tiny},
        {six, -1, Storage::inWord, Storage::inWord},
        {six, -2, Storage::inWord, Storage::packed},
        {seven, 43, Storage::tiny, Storage::tiny},
        {seven, 44, Storage::tiny, Storage::packed},
        {seven, -1, Storage::tiny, Storage::tiny},
        {seven, -2, Storage::tiny, Storage::packed},
        {sevenCompact, largestCompact - 20, Storage::compact, Storage::compact},
        {sevenCompact, largestCompact - 19, Storage::compact, Storage::packed},
        {sevenCompact, std::int64_t{int32Max} + 1, Storage::compact, Storage::packed},
    };
    for (const MoveCase &entry : cases) {
        SCOPED_TRACE(testing::PrintToString(entry.highlights));
        HighlightList list = listOf(entry.highlights);
        list.shrink_to_fit();
        EXPECT_EQ(list.storage(), entry.before) << entry.delta;
        list.moveBy(entry.delta);
        std::vector<Highlight> expected = entry.highlights;
        // Does the same move on the plain vector: the sum is formed in 64 bits and its low 32 bits
        // are kept, as the list has to do.
        for (Highlight &highlight : expected)
            highlight.range.location
                = static_cast<std::int32_t>(highlight.range.location + entry.delta);
        EXPECT_EQ(list, expected) << entry.delta;
        EXPECT_EQ(list.storage(), entry.after) << entry.delta;
        // The way back must restore the highlights exactly, even after a wrap past int32Max. The
        // storage isn't checked here, as a list packed by a move stays packed.
        list.moveBy(-entry.delta);
        EXPECT_EQ(list, entry.highlights) << entry.delta;
    }
}

// Locations wrap around at 32 bits instead of stopping at the ends of the range. Moving int32Max
// by 17 gives int32Min + 16.
TEST(HighlightList, MovesEveryLocationAsAThirtyTwoBitCount)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        // int32Max and -5 are out of reach for the narrow forms, so the list is packed from the
        // start; the fourth highlight, added for `wide`, is too long for that form.
        std::vector<Highlight> expected
            = {make(0, 3, Role::number), make(int32Max, 1, Role::op), make(-5, 2, Role::unit)};
        if (wide)
            expected.push_back(make(4, largestPacked + 1, Role::comment));
        HighlightList list;
        list.append(expected);
        // The moves add up, each starting from the result of the last. 2^33 is a multiple of 2^32
        // and so must leave the locations as they are.
        for (const std::int64_t delta : {std::int64_t{0}, std::int64_t{17}, std::int64_t{-40},
                                         std::int64_t{1} << 33, std::int64_t{int32Max} + 9}) {
            list.moveBy(delta);
            for (Highlight &highlight : expected)
                highlight.range.location
                    = static_cast<std::int32_t>(highlight.range.location + delta);
            EXPECT_EQ(list, expected) << delta;
        }
        EXPECT_EQ(list.storage(), wide ? Storage::wide : Storage::packed);
    }
}

// A list of each storage: none, in the word, and each block form.
std::vector<std::vector<Highlight>> oneListOfEachStorage()
{
    // Six highlights would be few enough for the word, but each after the first starts at 1,
    // before the end of the one before at 3. That keeps them in a tiny block.
    std::vector<Highlight> tiny(6, make(1, 2, Role::number));
    // Each further list copies the last one and changes a single highlight to something its form
    // can't hold: location 200, then location -4, then a length above 24 bits.
    std::vector<Highlight> compact = tiny;
    compact[3] = make(200, 30, Role::comment);
    std::vector<Highlight> packed = compact;
    packed[5] = make(-4, 2, Role::op);
    std::vector<Highlight> wide = packed;
    wide[0] = make(4, largestPacked + 1, Role::comment);
    return {{}, {make(1, 2, Role::label), make(5, 3, Role::number)}, tiny, compact, packed, wide};
}

TEST(HighlightList, CopiesAreEqualAndIndependent)
{
    // In the same order as the lists of oneListOfEachStorage, since both are read with one index;
    // the ASSERT in the loop stops the test if they part.
    const std::vector<Storage> storages = {Storage::none,    Storage::inWord, Storage::tiny,
                                           Storage::compact, Storage::packed, Storage::wide};
    const std::vector<std::vector<Highlight>> lists = oneListOfEachStorage();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const std::vector<Highlight> &held = lists[i];
        SCOPED_TRACE(testing::PrintToString(held));
        HighlightList original = listOf(held);
        ASSERT_EQ(original.storage(), storages[i]);

        HighlightList copied(original);
        // Into a list of each other storage.
        std::vector<HighlightList> assigned;
        for (const std::vector<Highlight> &other : lists) {
            // Each target first holds highlights of its own, so the assignment has to replace
            // contents of another form, or of the same one.
            assigned.push_back(listOf(other));
            assigned.back() = original;
        }
        HighlightList &self = assigned.front();
        // Both sides are the same object, so an assignment that let go of its block before copying
        // would lose the highlights.
        self = static_cast<const HighlightList &>(self);
        for (const HighlightList *copy : {&copied, &assigned[0], &assigned[3], &assigned[5]}) {
            EXPECT_EQ(*copy, original);
            EXPECT_EQ(copy->storage(), original.storage());
            // A copy takes room for its highlights only, not the spare room of the original.
            EXPECT_EQ(copy->capacity(), copy->size());
        }
        for (const HighlightList &copy : assigned)
            EXPECT_EQ(copy, held);

        // Changes the original after the copies are made, by adding and by moving in place. A copy
        // that shared the original's block would change with it.
        original.push_back(make(40, 1, Role::op));
        original.moveBy(100);
        EXPECT_EQ(copied, held);
        for (const HighlightList &copy : assigned)
            EXPECT_EQ(copy, held);

        HighlightList moved(std::move(copied));
        EXPECT_EQ(moved, held);
        EXPECT_TRUE(copied.empty());
        // A moved-from list is left empty and without storage, so the block has one owner after
        // the move.
        EXPECT_EQ(copied.storage(), Storage::none);
        for (HighlightList &into : assigned) {
            // The temporary is a copy of `moved`, so this move-assigns into each target while
            // `moved` keeps its highlights for the next pass.
            into = HighlightList(moved);
            EXPECT_EQ(into, held);
        }
        assigned[4] = std::move(moved);
        EXPECT_EQ(assigned[4], held);
        EXPECT_TRUE(moved.empty());
    }
}

// Lists holding the same highlights in different storages are equal.
TEST(HighlightList, EqualityDoesNotDependOnTheStorage)
{
    for (const std::vector<Highlight> &held : oneListOfEachStorage()) {
        SCOPED_TRACE(testing::PrintToString(held));
        const HighlightList pushed = listOf(held);
        // In a block with room to spare: of the narrowest form, and packed for its room.
        HighlightList roomy;
        roomy.reserve(held.size() + 10);
        roomy.append(held);
        HighlightList reserved;
        // More room than the 65,535 highlights a narrow block can count, so even small highlights
        // go into a packed block here.
        reserved.reserve(held.size() + 70'000);
        reserved.append(held);
        // Packed by the move away.
        HighlightList movedBack = pushed;
        // 2^30 is beyond the word and the narrow blocks, and the move back doesn't narrow the form
        // again. The same highlights thus end up in a wider form than in `pushed`.
        movedBack.moveBy(std::int64_t{1} << 30);
        movedBack.moveBy(-(std::int64_t{1} << 30));
        if (pushed.storage() == Storage::inWord) {
            EXPECT_EQ(roomy.storage(), Storage::tiny);
        }
        // The comparison relies on Storage running from narrow to wide. A list that is wide
        // already stays wide, and the empty one has no highlights to pack, so both are left out.
        if (!held.empty() && pushed.storage() <= Storage::compact) {
            EXPECT_EQ(reserved.storage(), Storage::packed);
            EXPECT_EQ(movedBack.storage(), Storage::packed);
        }
        for (const HighlightList *list :
             std::initializer_list<const HighlightList *>{&roomy, &reserved, &movedBack}) {
            EXPECT_EQ(*list, pushed);
            EXPECT_EQ(pushed, *list);
            EXPECT_EQ(*list, held);
        }
        // The change below needs a last highlight.
        if (held.empty())
            continue;
        std::vector<Highlight> changed = held;
        // None of the lists ends in a label, so this is a real difference, and it sits in the last
        // highlight, where a comparison that stops early would miss it.
        changed.back().role = Role::label;
        for (const HighlightList *list :
             std::initializer_list<const HighlightList *>{&pushed, &roomy, &reserved, &movedBack}) {
            EXPECT_FALSE(*list == changed);
            // Compares list with list, where the two sides may be in different forms, after the
            // line above compared with a vector.
            EXPECT_FALSE(*list == listOf(changed));
        }
    }
}

TEST(HighlightList, EqualityComparesEveryHighlight)
{
    const HighlightList list = {make(1, 2, Role::label), make(5, 3, Role::number)};
    EXPECT_EQ(list, HighlightList(list));
    EXPECT_EQ(HighlightList(), std::vector<Highlight>());
    // Each entry differs from `list` in one respect: empty, one highlight short, one too many,
    // then another location, length or role. The last has a length that needs the wide form, so
    // the two sides differ in storage too.
    const std::vector<std::vector<Highlight>> others = {
        {},
        {make(1, 2, Role::label)},
        {make(1, 2, Role::label), make(5, 3, Role::number), make(8, 1, Role::op)},
        {make(1, 2, Role::label), make(6, 3, Role::number)},
        {make(1, 2, Role::label), make(5, 4, Role::number)},
        {make(1, 2, Role::label), make(5, 3, Role::unit)},
        {make(1, 2, Role::label), make(5, largestPacked + 1, Role::number)},
    };
    for (const std::vector<Highlight> &other : others) {
        SCOPED_TRACE(testing::PrintToString(other));
        HighlightList otherList;
        otherList.append(other);
        EXPECT_FALSE(list == other);
        EXPECT_FALSE(other == list);
        EXPECT_FALSE(list == otherList);
        // Shows that `otherList` really holds these highlights, so the inequalities above come
        // from the difference and not from a failed append.
        EXPECT_TRUE(otherList == other);
    }
}

TEST(HighlightList, GrowsAsAVectorAndLetsGoOfItsRoom)
{
    HighlightList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), 0u);
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 9; ++i) {
        list.push_back(make(i, 1, Role::number));
        capacities.push_back(list.capacity());
    }
    // Up to six in the word, without spare room; then in a block growing as a vector does.
    EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 12, 12, 12}));
    EXPECT_EQ(list.storage(), Storage::tiny);
    EXPECT_EQ(list.size(), 9u);
    EXPECT_EQ(list.front(), make(0, 1, Role::number));
    EXPECT_EQ(list.back(), make(8, 1, Role::number));

    // Turning wide keeps the room and the highlights.
    list.push_back(make(9, largestPacked + 1, Role::comment));
    EXPECT_EQ(list.storage(), Storage::wide);
    EXPECT_EQ(list.capacity(), 12u);
    list.shrink_to_fit();
    EXPECT_EQ(list.capacity(), 10u);
    EXPECT_EQ(list.back(), make(9, largestPacked + 1, Role::comment));
    EXPECT_EQ(list[3], make(3, 1, Role::number));

    // Reserving gives exactly the room asked for, and asking for less than there is changes
    // nothing.
    list.reserve(40);
    EXPECT_EQ(list.capacity(), 40u);
    EXPECT_EQ(list.size(), 10u);
    list.reserve(5);
    EXPECT_EQ(list.capacity(), 40u);

    // Unlike std::vector, which keeps its capacity on clear, the list gives up its block as well.
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), 0u);
    EXPECT_EQ(list.storage(), Storage::none);

    // Room reserved and never used is let go of whole.
    list.reserve(3);
    EXPECT_EQ(list.capacity(), 3u);
    list.shrink_to_fit();
    EXPECT_EQ(list.capacity(), 0u);
    EXPECT_EQ(list.storage(), Storage::none);

    // A block left with what the word holds lets go of itself.
    list.reserve(12);
    list.push_back(make(2, 3, Role::unit));
    list.push_back(make(7, 1, Role::op));
    EXPECT_EQ(list.storage(), Storage::tiny);
    list.shrink_to_fit();
    // The distances are 2 and 7 - 5 = 2, well within what the word holds for two highlights.
    EXPECT_EQ(list.storage(), Storage::inWord);
    EXPECT_EQ(list.capacity(), 2u);
    EXPECT_EQ(list, (std::vector<Highlight>{make(2, 3, Role::unit), make(7, 1, Role::op)}));
}

// The narrow blocks count their highlights in 16 bits: more make a packed block.
TEST(HighlightList, ListsLongerThanANarrowBlockHoldsArePacked)
{
    HighlightList list;
    list.reserve(65'535);
    std::vector<Highlight> expected;
    for (std::int32_t i = 0; i < 65'535; ++i) {
        // Locations stay within 0 to 63 and roles within 0 to 8, so that the count alone can push
        // the list out of the tiny form.
        expected.push_back(make(i % 64, 1, static_cast<Role>(i % 9)));
        list.push_back(expected.back());
    }
    EXPECT_EQ(list.storage(), Storage::tiny);
    EXPECT_EQ(list.capacity(), 65'535u);
    // The 65,536th highlight is as small as the others, but it doubles the room to 131,070, and a
    // block of that size must be packed.
    expected.push_back(make(3, 3, Role::unit));
    list.push_back(expected.back());
    EXPECT_EQ(list.storage(), Storage::packed);
    EXPECT_EQ(list.capacity(), 131'070u);
    EXPECT_EQ(list, expected);
    HighlightList reserved;
    reserved.reserve(65'535);
    EXPECT_EQ(reserved.storage(), Storage::tiny);
    // The form follows the room, not the size: the list is still empty here, and one place more
    // than 65,535 turns it packed.
    reserved.reserve(65'536);
    EXPECT_EQ(reserved.storage(), Storage::packed);
    reserved.append(expected);
    EXPECT_EQ(reserved, list);
}

// Covers the iterator arithmetic that code written for vector iterators counts on: difference,
// indexing, steps both ways and ordering.
TEST(HighlightList, IteratesInOrder)
{
    const HighlightList list
        = {make(1, 2, Role::label), make(5, 3, Role::number), make(9, 1, Role::op)};
    auto at = list.begin();
    EXPECT_EQ(list.end() - at, 3);
    EXPECT_EQ(*at, list[0]);
    EXPECT_EQ(at[2], list[2]);
    ++at;
    EXPECT_EQ(*at, list[1]);
    EXPECT_EQ(*(at + 1), list[2]);
    EXPECT_EQ(*(at - 1), list[0]);
    EXPECT_LT(at, list.end());
    EXPECT_EQ(at + 2, list.end());
}

// Random edits of a list and of a std::vector<Highlight> side by side, with values drawn mostly
// on both sides of the boundaries of the word's and the blocks' forms: the two always read the
// same.
TEST(HighlightList, ReadsAsAVectorThroughRandomEdits)
{
    // A fixed seed gives the same numbers on each run, so a failure can be found again from the
    // round and step it prints.
    std::mt19937 random(20240605);
    const std::vector<std::int64_t> bounds = {0,
                                              1,
                                              7,
                                              31,
                                              32,
                                              largestTiny,
                                              largestTiny + 1,
                                              255,
                                              256,
                                              (1 << 13) - 1,
                                              1 << 13,
                                              largestCompact,
                                              largestCompact + 1,
                                              (1 << 28) - 1,
                                              1 << 28,
                                              largestPacked - 1,
                                              largestPacked,
                                              largestPacked + 1,
                                              int32Max,
                                              -1,
                                              int32Min};
    // Includes 15 and 16, on both sides of the four-bit limit, and 255 at the far end.
    const std::vector<int> roles = {0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 255};
    const auto anyValue = [&] {
        // Small values mostly, as a line's highlights are.
        switch (random() % 4) {
        case 0:
            return static_cast<std::int64_t>(static_cast<std::int32_t>(random()));
        case 1:
            return bounds[random() % bounds.size()];
        default:
            // Half of the draws land here, from 0 to 79, which still crosses the tiny limit of 63.
            return static_cast<std::int64_t>(random() % 80);
        }
    };
    // After a highlight ending at `end`: often the next on its line, a blank or two on.
    const auto anyHighlight = [&](std::int64_t end) {
        if (random() % 3 == 0) {
            // From -1 to 3: -1 overlaps the highlight before and rules out the word, while 3 is
            // the largest distance that six highlights in the word allow.
            const std::int64_t distance = static_cast<std::int64_t>(random() % 5) - 1;
            return make(end + distance, random() % 17, static_cast<Role>(random() % 9));
        }
        const std::int64_t location = anyValue();
        const std::int64_t length = anyValue();
        const int role = random() % 3 == 0 ? roles[random() % roles.size()] : random() % 9;
        return make(location, length, static_cast<Role>(role));
    };
    const auto endOf = [](const std::vector<Highlight> &highlights) {
        return highlights.empty() ? 0 : highlights.back().range.end();
    };
    const std::vector<std::int64_t> deltas = {1, -1, 63, 64, -64, 1 << 13, 1 << 14, -(1 << 14)};
    for (int round = 0; round < 1000; ++round) {
        HighlightList list;
        std::vector<Highlight> expected;
        for (int step = 0; step < 30; ++step) {
            switch (random() % 8) {
            case 0:
            case 1:
            case 2: {
                const Highlight highlight = anyHighlight(endOf(expected));
                list.push_back(highlight);
                expected.push_back(highlight);
                break;
            }
            case 3: {
                std::vector<Highlight> more;
                // The count is drawn once, from 0 to 3, so appending nothing is covered too. Each
                // highlight follows the one drawn before it, or the end of the list for the first.
                for (std::size_t count = random() % 4; more.size() < count;)
                    more.push_back(anyHighlight(more.empty() ? endOf(expected) : endOf(more)));
                list.append(more);
                expected.insert(expected.end(), more.begin(), more.end());
                break;
            }
            case 4: {
                // Half of the moves come from the table of near-boundary deltas; the others span
                // the whole signed 32-bit range, from -2^31 to 2^31 - 1, and often wrap.
                const auto delta = random() % 2 == 0 ? deltas[random() % deltas.size()]
                                                     : static_cast<std::int64_t>(random())
                                                           - (std::int64_t{1} << 31);
                list.moveBy(delta);
                for (Highlight &highlight : expected)
                    highlight.range.location
                        = static_cast<std::int32_t>(highlight.range.location + delta);
                break;
            }
            case 5: {
                list.shrink_to_fit();
                ASSERT_EQ(list.capacity(), list.size());
                // A few highlights close and small enough for the word whatever their count go
                // there.
                bool close = true;
                std::int64_t end = 0;
                for (const Highlight &highlight : expected) {
                    const std::int64_t distance = highlight.range.location - end;
                    // These are the limits of the tightest row, six highlights: distance up to 3,
                    // length up to 15, role up to 15. A list within them fits the word at any
                    // count from 1 to 6. Otherwise it may still fit with fewer highlights, so
                    // nothing is expected of it.
                    close = close && distance >= 0 && distance < 4 && highlight.range.length >= 0
                            && highlight.range.length < 16 && static_cast<int>(highlight.role) < 16;
                    end = highlight.range.end();
                }
                if (!expected.empty() && expected.size() <= HighlightList::largestInWord && close) {
                    ASSERT_EQ(list.storage(), Storage::inWord);
                }
                break;
            }
            case 6:
                // Reserves up to four places more than are in use; 0 more must leave the list as
                // it is.
                list.reserve(list.size() + random() % 5);
                break;
            case 7:
                if (random() % 4 == 0) {
                    list.clear();
                    expected.clear();
                } else {
                    // Replaces the list by its own copy, which drops spare room and may change the
                    // form while the highlights stay the same.
                    list = HighlightList(list);
                    ASSERT_EQ(list.capacity(), list.size());
                }
                break;
            }
            // Checked after each step, so the first edit that makes the two differ is the one
            // reported.
            ASSERT_EQ(list, expected) << "round " << round << ", step " << step;
            ASSERT_EQ(list.size(), expected.size());
            ASSERT_GE(list.capacity(), list.size());
        }
    }
}

} // namespace
} // namespace devev
