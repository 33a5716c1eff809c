#include "storage/SheetFile.h"

namespace devev::sheetfile {

namespace {

// Longer than any name a first line gives, short enough to read at once.
constexpr qint64 firstLineLength = 4096;

// The bytes without a last UTF-8 character that was cut short.
QByteArray wholeCharacters(QByteArray bytes)
{
    qsizetype start = bytes.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80)
        --start;
    if (start < 0)
        return bytes;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (bytes.size() - start < length)
        bytes.truncate(start);
    return bytes;
}

// The bytes up to the end of the last whole line, or, without a line break, of the last whole
// UTF-8 character.
QByteArray wholeLines(QByteArray bytes)
{
    const qsizetype lastBreak = bytes.lastIndexOf('\n');
    if (lastBreak < 0)
        return wholeCharacters(std::move(bytes));
    bytes.truncate(lastBreak > 0 && bytes[lastBreak - 1] == '\r' ? lastBreak - 1 : lastBreak);
    return bytes;
}

} // namespace

Expected<Bytes, platform::ReadFailure> readBytes(const platform::Folder &folder,
                                                 const QString &relative)
{
    auto whole = folder.read(relative, largestEditableSize);
    if (whole)
        return Bytes{*whole, whole->size(), true};
    if (whole.error().kind != platform::ReadFailure::Kind::tooLarge)
        return whole.failure();
    auto beginning = folder.readBeginning(relative, readOnlyBeginningSize);
    if (!beginning)
        return beginning.failure();
    return Bytes{wholeLines(std::move(beginning->bytes)), beginning->fileSize, false};
}

Expected<Text, platform::ReadFailure> readText(const platform::Folder &folder,
                                               const QString &relative)
{
    auto bytes = readBytes(folder, relative);
    if (!bytes)
        return bytes.failure();
    auto text = platform::decodeUtf8(bytes->bytes);
    if (!text)
        return text.failure();
    return Text{std::move(*text), bytes->fileSize, bytes->whole};
}

Expected<QString, platform::ReadFailure> readFirstLine(const platform::Folder &folder,
                                                       const QString &relative)
{
    auto beginning = folder.readBeginning(relative, firstLineLength);
    if (!beginning)
        return beginning.failure();
    QByteArray &bytes = beginning->bytes;
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd >= 0)
        bytes.truncate(lineEnd);
    else if (beginning->fileSize > bytes.size())
        bytes = wholeCharacters(std::move(bytes));
    return platform::decodeUtf8(bytes);
}

} // namespace devev::sheetfile
