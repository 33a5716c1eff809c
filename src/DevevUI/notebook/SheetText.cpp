#include "notebook/SheetText.h"

#include <algorithm>
#include <cstring>

namespace devev::SheetText {

QString readingForm(const QString &fileText)
{
    if (!fileText.contains(QLatin1String("\r\n")))
        return fileText;
    QString text = fileText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

namespace {

// Texts are compared a block of units at a time: a long sheet's unchanged part is passed at the
// speed of memory, and only the block where they part is looked at unit by unit.
constexpr qsizetype comparedBlock = 4096;

// How many units at the start of both are the same, at most `limit`.
qsizetype commonPrefix(const QChar *a, const QChar *b, qsizetype limit)
{
    qsizetype same = 0;
    while (limit - same >= comparedBlock
           && std::memcmp(a + same, b + same, comparedBlock * sizeof(QChar)) == 0)
        same += comparedBlock;
    while (same < limit && a[same] == b[same])
        ++same;
    return same;
}

// How many units at the end of both (each ending at its pointer) are the same, at most `limit`.
qsizetype commonSuffix(const QChar *aEnd, const QChar *bEnd, qsizetype limit)
{
    qsizetype same = 0;
    while (limit - same >= comparedBlock
           && std::memcmp(aEnd - same - comparedBlock, bEnd - same - comparedBlock,
                          comparedBlock * sizeof(QChar))
                  == 0)
        same += comparedBlock;
    while (same < limit && aEnd[-same - 1] == bEnd[-same - 1])
        ++same;
    return same;
}

} // namespace

Change difference(const QString &before, const QString &after, qsizetype hint)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    const QChar *first = before.constData();
    const QChar *second = after.constData();
    const qsizetype prefix = commonPrefix(first, second, shorter);
    qsizetype suffix = commonSuffix(first + before.size(), second + after.size(), shorter);
    qsizetype position = prefix;
    if (prefix + suffix > shorter) {
        // Inserted or removed units that repeat their neighbours: the change may stand anywhere
        // from the earliest place the common end allows to the latest the common start allows.
        const qsizetype earliest = shorter - suffix;
        if (hint >= 0)
            position = std::clamp(hint, earliest, prefix);
        suffix = shorter - position;
    }
    Change change;
    change.position = position;
    change.removed = before.mid(position, before.size() - position - suffix);
    change.inserted = after.mid(position, after.size() - position - suffix);
    return change;
}

} // namespace devev::SheetText
