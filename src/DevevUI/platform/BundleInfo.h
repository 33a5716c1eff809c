#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

namespace devev::platform {

// What the application knows about itself: its version, build number and identifier, and where
// its application folder and resources are. An installed copy reads them from its application
// folder "DEVEV.app" (the executable in "Contents/MacOS", the information list in
// "Contents/Info.plist"); a binary outside such a folder is a development build: "dev", build 0.
struct BundleInfo
{
    static constexpr char defaultIdentifier[] = "local.roravazivav.devev";

    QString version = QStringLiteral("dev");                     // "CFBundleShortVersionString"
    std::int64_t build = 0;                                      // "CFBundleVersion"
    QString identifier = QString::fromLatin1(defaultIdentifier); // "CFBundleIdentifier"
    QString bundlePath;    // the "DEVEV.app" folder; empty outside one
    QString resourcesPath; // its "Contents/Resources"; empty outside one

    bool isBundled() const { return !bundlePath.isEmpty(); }

    // The information of the executable at the path; the development defaults when it is not
    // inside an application folder or the list cannot be read. Fields the list lacks keep their
    // defaults.
    static BundleInfo forExecutable(const QString &executablePath);
    // The information of this process (its executable from /proc/self/exe), read once.
    static const BundleInfo &current();
};

// The string values of a property list's top-level dictionary (XML form), by key; absent when the
// key is missing, its value is not a string, or the list cannot be read.
std::optional<QString> plistString(const QByteArray &plist, const QString &key);

} // namespace devev::platform
