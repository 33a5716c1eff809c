#include "drawer/DrawerSearch.h"

#include "platform/Files.h"

#include <QFileInfo>
#include <QStringMatcher>

namespace devev {

namespace drawersearch {

QString folded(const QString &text)
{
    // Plain ASCII, the common case, needs no decomposition.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        bare.append(c);
    }
    return bare.toCaseFolded();
}

} // namespace drawersearch

SheetTextIndex::SheetTextIndex(QString pagesFolder)
    : pagesFolder_(std::move(pagesFolder))
{ }

const QString &SheetTextIndex::foldedText(const QString &id)
{
    const QString path = pagesFolder_ + QLatin1Char('/') + id + QStringLiteral(".txt");
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    Reading &reading = readings_[id];
    if (reading.size == size && reading.modified == modified && size >= 0)
        return reading.folded;
    reading.size = size;
    reading.modified = modified;
    reading.folded.clear();
    if (size >= 0) {
        if (auto text = platform::readUtf8File(path))
            reading.folded = drawersearch::folded(*text);
        else
            reading.size = -1; // an unreadable file is tried again next time
    }
    return reading.folded;
}

void SheetTextIndex::forgetAllBut(const std::vector<PageLibrary::Page> &pages)
{
    std::map<QString, Reading> kept;
    for (const PageLibrary::Page &page : pages) {
        if (auto found = readings_.find(page.id); found != readings_.end())
            kept.emplace(page.id, std::move(found->second));
    }
    readings_ = std::move(kept);
}

PageMatcher searchMatcher(const QString &query, SheetTextIndex &texts)
{
    auto matcher = std::make_shared<QStringMatcher>(drawersearch::folded(query), Qt::CaseSensitive);
    return [matcher, &texts](const PageLibrary::Page &page) {
        if (matcher->indexIn(drawersearch::folded(page.name)) >= 0)
            return true;
        return matcher->indexIn(texts.foldedText(page.id)) >= 0;
    };
}

} // namespace devev
