#include "drawer/DrawerSearch.h"

#include "storage/SheetFile.h"

#include <cstring>
#include <string_view>
#include <sys/stat.h>

#include <QFile>

namespace devev {

namespace drawersearch {

namespace {

// Decomposed, without combining marks, case-folded: the fold of characters outside ASCII.
QString foldedWide(QStringView run)
{
    const QString decomposed = run.toString().normalized(QString::NormalizationForm_D);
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

} // namespace

QString folded(const QString &text)
{
    // Sheets are mostly ASCII, which only needs lower case; the runs of other characters are
    // folded on their own. Every character folds alone and marks are dropped, so folding the runs
    // apart gives what folding the whole text would.
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    const QChar *characters = text.constData();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = characters[i].unicode();
        if (c < 0x80) {
            result.append(QChar(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c));
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && characters[end].unicode() >= 0x80)
            ++end;
        result.append(foldedWide(QStringView(characters + i, end - i)));
        i = end;
    }
    return result;
}

QByteArray foldedUtf8(QByteArrayView text)
{
    // The same fold as above, on the bytes: ASCII bytes are lowered where they stand and only the
    // runs of other characters are decoded, folded and encoded again.
    QByteArray result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        qsizetype end = i;
        while (end < size && static_cast<unsigned char>(text[end]) < 0x80)
            ++end;
        if (end > i) {
            const qsizetype start = result.size();
            result.append(text.data() + i, end - i);
            char *ascii = result.data() + start;
            for (qsizetype k = 0; k < end - i; ++k) {
                if (ascii[k] >= 'A' && ascii[k] <= 'Z')
                    ascii[k] = static_cast<char>(ascii[k] + ('a' - 'A'));
            }
            i = end;
        }
        if (i >= size)
            break;
        end = i + 1;
        while (end < size && static_cast<unsigned char>(text[end]) >= 0x80)
            ++end;
        result.append(foldedWide(QString::fromUtf8(text.sliced(i, end - i))).toUtf8());
        i = end;
    }
    return result;
}

} // namespace drawersearch

SheetTextIndex::SheetTextIndex(SheetFiles files)
    : files_(std::move(files))
{ }

SheetTextIndex::SheetFiles SheetTextIndex::filesIn(const QString &folder)
{
    auto opened = std::make_shared<std::optional<platform::Folder>>();
    if (auto held = platform::Folder::openPath(folder))
        *opened = std::move(*held);
    const auto name = [](const QString &id) { return id + QStringLiteral(".txt"); };
    return SheetFiles{
        [opened, name](const QString &id) -> std::optional<platform::FileIdentity> {
            return *opened ? (*opened)->identity(name(id)) : std::nullopt;
        },
        [opened, name](const QString &id) -> Expected<sheetfile::Bytes, platform::ReadFailure> {
            if (!*opened)
                return fail(platform::ReadFailure{platform::ReadFailure::Kind::missing, {}});
            return sheetfile::readBytes(**opened, name(id));
        }};
}

const QByteArray &SheetTextIndex::foldedText(const QString &id)
{
    // The file's size, modification time and inode straight from the file system: asking for them
    // as dates in local time costs more than the search itself.
    const auto identity = files_.identity(id);
    const qint64 size = identity ? identity->size : -1;
    const qint64 modified
        = identity ? identity->modifiedSeconds * 1000000000 + identity->modifiedNanoseconds : 0;
    const std::uint64_t file = identity ? identity->inode : 0;
    Reading &reading = readings_[id];
    if (identity && reading.size == size && reading.modified == modified && reading.file == file)
        return reading.folded;
    reading.size = size;
    reading.modified = modified;
    reading.file = file;
    reading.folded.clear();
    if (identity) {
        // A file that cannot be read, or is not UTF-8, counts as empty; it is tried again next
        // time. Of a sheet too large to edit, the beginning it opens with is searched: what the
        // sheet shows is what can be found in it, and a file of any size is read at once.
        auto read = files_.read(id);
        if (read && QByteArrayView(read->bytes).isValidUtf8())
            reading.folded = drawersearch::foldedUtf8(read->bytes);
        else
            reading.size = -1;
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

namespace {

// How common a byte is in a sheet's text, from the most common (0) upwards; bytes not listed
// (capitals are folded away, the bytes of other scripts) count as fairly rare.
int commonness(unsigned char byte)
{
    static constexpr std::string_view byFrequency
        = " e0t1a2o3i4n5s6r7h8l9d\n.cu,mf%pgwyb$v+-*/=:kxjqz";
    const auto rank = byFrequency.find(static_cast<char>(byte));
    return rank == std::string_view::npos ? 40 : static_cast<int>(byFrequency.size() - rank);
}

// Whether the needle's bytes occur in the haystack. The scan looks for the needle's least common
// byte with memchr, which is several times faster over whole sheets than a general substring
// search, and compares the needle where that byte turns up.
bool containsBytes(const QByteArray &haystack, const QByteArray &needle)
{
    const auto size = static_cast<std::size_t>(needle.size());
    if (size == 0)
        return true;
    if (static_cast<std::size_t>(haystack.size()) < size)
        return false;
    std::size_t anchor = 0;
    for (std::size_t i = 1; i < size; ++i) {
        if (commonness(static_cast<unsigned char>(needle[static_cast<qsizetype>(i)]))
            < commonness(static_cast<unsigned char>(needle[static_cast<qsizetype>(anchor)])))
            anchor = i;
    }
    const char anchorByte = needle[static_cast<qsizetype>(anchor)];
    const char *begin = haystack.constData();
    const char *lastStart = begin + (haystack.size() - needle.size());
    const char *from = begin + anchor;
    const char *end = lastStart + anchor + 1;
    while (from < end) {
        const auto *found = static_cast<const char *>(
            std::memchr(from, anchorByte, static_cast<std::size_t>(end - from)));
        if (!found)
            return false;
        if (std::memcmp(found - anchor, needle.constData(), size) == 0)
            return true;
        from = found + 1;
    }
    return false;
}

} // namespace

PageMatcher searchMatcher(const QString &query, SheetTextIndex &texts)
{
    const QString folded = drawersearch::folded(query);
    const QByteArray bytes = folded.toUtf8();
    return [folded, bytes, &texts](const PageLibrary::Page &page) {
        if (drawersearch::folded(page.name).contains(folded))
            return true;
        const QByteArray &text = texts.foldedText(page.id);
        return containsBytes(text, bytes);
    };
}

} // namespace devev
