#include "notebook/SheetText.h"

#include <algorithm>

namespace devev::SheetText {

QString readingForm(const QString &fileText)
{
    if (!fileText.contains(QLatin1String("\r\n")))
        return fileText;
    QString text = fileText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

Change difference(const QString &before, const QString &after, qsizetype hint)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    if (hint >= 0)
        prefix = std::min(prefix, hint);
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    Change change;
    change.position = prefix;
    change.removed = before.mid(prefix, before.size() - prefix - suffix);
    change.inserted = after.mid(prefix, after.size() - prefix - suffix);
    return change;
}

} // namespace devev::SheetText
