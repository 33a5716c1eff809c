/*
 * Recognises an application folder by the names of the directories around an executable and reads
 * its details from Info.plist. forExecutable() works outwards from the executable, and a step that
 * fails returns the defaults. It then calls plistString() for each key, which scans the XML from
 * the start every time. current() does this for the running process and keeps the result.
 */
#include "platform/BundleInfo.h"

#include "platform/Files.h"
#include "update/BundleInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace devev::platform {

namespace {

// Larger lists are not ours.
constexpr qint64 largestPlist = 1 << 20;

// Without waiting, and a regular file only: a pipe in the list's place never holds the launch.
std::optional<QByteArray> readSmallFile(const QString &path)
{
    auto bytes = readWholeFile(path, largestPlist);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

} // namespace

std::optional<QString> plistString(const QByteArray &plist, const QString &key)
{
    QXmlStreamReader reader(plist);
    // The depth of the top-level dictionary's entries: plist > dict > key/value.
    int depth = 0;
    // Depth alone is not enough: an array at the top level would have children at depth 3 too.
    bool inTopDictionary = false;
    std::optional<QString> pendingKey;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = reader.name();
            if (depth == 2 && name == QLatin1String("dict")) {
                inTopDictionary = true;
                continue;
            }
            if (!inTopDictionary || depth != 3)
                continue;
            if (name == QLatin1String("key")) {
                pendingKey = reader.readElementText();
                // readElementText() also consumes the closing tag, so the end branch below never
                // sees it and the depth goes from 3 back to 2 here.
                --depth;
                continue;
            }
            const bool wanted = pendingKey == key;
            // A key pairs only with the element right after it. Elements inside a nested value lie
            // at depth 4 or more and were skipped above, so a nested key of the same name does not
            // match.
            pendingKey.reset();
            if (wanted) {
                if (name != QLatin1String("string"))
                    return std::nullopt;
                const QString value = reader.readElementText();
                // A list cut off inside the value gives nothing rather than part of the text.
                if (reader.hasError())
                    return std::nullopt;
                return value;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2)
                inTopDictionary = false;
            --depth;
        }
    }
    return std::nullopt;
}

BundleInfo BundleInfo::forExecutable(const QString &executablePath)
{
    BundleInfo info;
    // For "/opt/DEVEV.app/Contents/MacOS/devev" this is the "MacOS" folder; one step up gives
    // "Contents", another "DEVEV.app".
    const QDir macOS = QFileInfo(executablePath).absoluteDir();
    QDir contents = macOS;
    if (macOS.dirName() != QLatin1String("MacOS") || !contents.cdUp()
        || contents.dirName() != QLatin1String("Contents"))
        return info;
    QDir bundle = contents;
    if (!bundle.cdUp() || !bundle.dirName().endsWith(QLatin1String(".app")))
        return info;
    const auto plist = readSmallFile(contents.filePath(QStringLiteral("Info.plist")));
    // Returning before the paths are set keeps isBundled() false when the list cannot be read.
    if (!plist)
        return info;

    info.bundlePath = bundle.absolutePath();
    info.resourcesPath = contents.filePath(QStringLiteral("Resources"));
    if (auto version = plistString(*plist, QStringLiteral("CFBundleShortVersionString")))
        info.version = *version;
    // The same reading of the build number as the updater's, so that the two never disagree on
    // which build is running.
    if (auto build = plistString(*plist, QStringLiteral("CFBundleVersion")))
        info.build = bundleBuildNumber(build->toStdString());
    if (auto identifier = plistString(*plist, QStringLiteral("CFBundleIdentifier")))
        info.identifier = *identifier;
    return info;
}

const BundleInfo &BundleInfo::current()
{
    static const BundleInfo info
        = forExecutable(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    return info;
}

} // namespace devev::platform
