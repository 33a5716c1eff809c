#include "storage/NameText.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace devev::nametext {

namespace {

// Whether the code unit is a character of its own whatever stands beside it: no surrogate, and
// nothing that may join a neighbour into one character (a mark, a joiner, Hangul jamo and
// syllables, a prefix, the CR of a CRLF). Such units have the grapheme break property Other,
// Control or LF.
bool standsAlone(char16_t unit)
{
    if (unit < 0x80)
        return unit != u'\r';
    if (QChar::isSurrogate(unit))
        return false;
    const int property = u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return property == U_GCB_OTHER || property == U_GCB_CONTROL || property == U_GCB_LF;
}

// Visits the grapheme boundaries after the start: calls `visit` with each boundary's UTF-16 offset
// until it returns false. Between two code units that each stand alone there is always a boundary,
// found without a break iterator: making one costs far more than most names take to walk, and a
// start lists and names many thousands of sheets. The iterator takes over at the first unit that
// may join another.
template<class Visit>
void forEachBoundary(const QString &text, Visit visit)
{
    const qsizetype size = text.size();
    qsizetype at = 0;
    bool currentAlone = size > 0 && standsAlone(text[0].unicode());
    while (at < size && currentAlone) {
        const bool nextAlone = at + 1 == size || standsAlone(text[at + 1].unicode());
        if (!nextAlone)
            break;
        ++at;
        if (!visit(static_cast<int32_t>(at)))
            return;
        currentAlone = nextAlone;
    }
    if (at == size)
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return;
    const icu::UnicodeString alias(false, reinterpret_cast<const char16_t *>(text.utf16()),
                                   static_cast<int32_t>(size));
    characters->setText(alias);
    for (int32_t boundary = characters->following(static_cast<int32_t>(at));
         boundary != icu::BreakIterator::DONE; boundary = characters->next()) {
        if (!visit(boundary))
            return;
    }
}

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    forEachBoundary(text, [&](int32_t) {
        ++count;
        return true;
    });
    return count;
}

QString leadingCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    qsizetype taken = 0;
    qsizetype end = text.size();
    forEachBoundary(text, [&](int32_t boundary) {
        if (++taken < count)
            return true;
        end = boundary;
        return false;
    });
    return text.left(end);
}

QString withinNameLimit(const QString &text)
{
    // Characters are counted in a piece no longer than the bound: one more code unit tells a
    // longer name.
    const QString name = leadingCharacters(text.left(largestNameLength + 1), nameLimit);
    if (name.size() <= largestNameLength)
        return name;
    // Whole characters up to the bound; of a single character longer than that, whole code points.
    qsizetype end = 0;
    forEachBoundary(name, [&](int32_t boundary) {
        if (boundary > largestNameLength)
            return false;
        end = boundary;
        return true;
    });
    if (end == 0) {
        end = largestNameLength;
        if (name[end - 1].isHighSurrogate())
            --end;
    }
    return name.left(end);
}

QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace devev::nametext
