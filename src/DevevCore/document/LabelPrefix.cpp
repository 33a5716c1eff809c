// The leading label of a line ("Rent: 1200", "Q3 (est.): $4k"): a short name and a colon that
// the sheet shows as a label and keeps out of the calculation.

#include "document/DocumentEvaluator.h"
#include "document/SheetText.h"
#include "support/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace devev {

namespace {

constexpr std::size_t maxLabelCharacters = 40;

bool isLetter(UChar32 c)
{
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isLabelCharacter(UChar32 c)
{
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0)
        return true;
    return c <= 0xFFFF
           && std::u16string_view(u" _'\u2019&.-()/#").find(static_cast<char16_t>(c))
                  != std::u16string_view::npos;
}

// The trimmed text before the colon: it starts with a letter and holds only letters, digits,
// spaces and a few marks, so that "10:30" and "a // b: 5" are no labels.
bool isLabelName(std::u16string_view name)
{
    if (name.empty())
        return false;
    const auto length = static_cast<std::int32_t>(name.size());
    std::int32_t i = 0;
    bool first = true;
    while (i < length) {
        UChar32 c = 0;
        U16_NEXT(name.data(), i, length, c);
        if (first ? !isLetter(c) : !isLabelCharacter(c))
            return false;
        first = false;
    }
    // A name of at most 40 UTF-16 units has at most 40 characters; only longer ones are counted.
    return name.size() <= maxLabelCharacters
           || text::graphemeCount(text::toUtf8(name)) <= maxLabelCharacters;
}

} // namespace

std::optional<std::int64_t> DocumentEvaluator::labelLength(std::u16string_view line)
{
    const std::size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos || colon < 1)
        return std::nullopt;
    const std::u16string_view prefix = line.substr(0, colon);
    if (prefix.find(u"//") != std::u16string_view::npos)
        return std::nullopt;
    if (colon + 1 < line.size() && line[colon + 1] != u' ' && line[colon + 1] != u'\t')
        return std::nullopt;
    if (!isLabelName(sheettext::trimmedBlanks(prefix)))
        return std::nullopt;
    // Only ordinary spaces after the colon belong to the label; a tab stays with the rest.
    std::size_t end = colon + 1;
    while (end < line.size() && line[end] == u' ')
        ++end;
    return static_cast<std::int64_t>(end);
}

} // namespace devev
