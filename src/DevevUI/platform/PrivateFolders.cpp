#include "platform/PrivateFolders.h"

#include "platform/DataFolderKeys.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev::platform {

namespace {

QString absoluteVariable(const EnvironmentVariables &environment, const char *name)
{
    const auto found = environment.find(name);
    if (found == environment.end())
        return {};
    const QString value = QFile::decodeName(QByteArray::fromStdString(found->second));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

EnvironmentVariables processPlaceVariables()
{
    EnvironmentVariables variables;
    for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME", "HOME"}) {
        if (qEnvironmentVariableIsSet(name))
            variables[name] = qgetenv(name).toStdString();
    }
    return variables;
}

// The host's name as it may stand in a file name.
QString hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QStringLiteral("localhost");
    QString safe;
    for (const char c : QByteArray(name).left(64)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                           || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        safe.append(plain ? QLatin1Char(c) : QLatin1Char('_'));
    }
    return safe.isEmpty() || safe.startsWith(QLatin1Char('.')) ? QStringLiteral("localhost") : safe;
}

// Whether no other user can rename the folder's entries: the folder is this user's or the
// system's, and others may not write to it unless its sticky bit keeps each to their own entries.
bool keepsEntriesInPlace(const QString &folder)
{
    struct stat info
    { };
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != 0 && info.st_uid != ::getuid())
        return false;
    return (info.st_mode & S_ISVTX) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether a socket named by a data folder's key fits its address in the folder.
bool socketFitsIn(const QString &folder)
{
    return QFile::encodeName(folder).size() + 1 + DataFolderKeys::length
           < qsizetype(sizeof(sockaddr_un::sun_path));
}

// Whether the candidate is such a folder now; for the sockets, also whether they fit in it.
bool usable(const QString &candidate, bool forSockets = true)
{
    return (!forSockets || socketFitsIn(candidate))
           && keepsEntriesInPlace(QFileInfo(candidate).absolutePath())
           && isPrivateFolder(candidate);
}

struct Candidate
{
    QString path;
    // The cache folder may not exist yet in a new home; the runtime and temporary folders are the
    // system's to make.
    bool makeParent = false;
};

std::vector<Candidate> candidates(const EnvironmentVariables &environment)
{
    std::vector<Candidate> candidates;
    if (const QString runtime = absoluteVariable(environment, "XDG_RUNTIME_DIR");
        !runtime.isEmpty())
        candidates.push_back({runtime + QStringLiteral("/devev")});
    QString temporary = absoluteVariable(environment, "TMPDIR");
    if (temporary.isEmpty())
        temporary = QStringLiteral("/tmp");
    candidates.push_back({QDir(temporary).filePath(QStringLiteral("devev-%1").arg(::getuid()))});
    QString cache = absoluteVariable(environment, "XDG_CACHE_HOME");
    if (cache.isEmpty()) {
        if (const QString home = absoluteVariable(environment, "HOME"); !home.isEmpty())
            cache = home + QStringLiteral("/.cache");
    }
    if (!cache.isEmpty())
        candidates.push_back({cache + QStringLiteral("/devev-") + hostName(), true});
    return candidates;
}

// Makes the candidate for the user alone when it is missing, and narrows one of the user's that
// others may enter. Never follows a link.
void prepare(const Candidate &candidate)
{
    const QString parent = QFileInfo(candidate.path).absolutePath();
    if (candidate.makeParent && ::mkdir(QFile::encodeName(parent).constData(), 0700) != 0
        && errno != EEXIST)
        return;
    if (!keepsEntriesInPlace(parent))
        return;
    const QByteArray native = QFile::encodeName(candidate.path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat info
    { };
    if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
}

} // namespace

QStringList privateFolderCandidates()
{
    return privateFolderCandidates(processPlaceVariables());
}

QStringList privateFolderCandidates(const EnvironmentVariables &environment)
{
    QStringList paths;
    for (const Candidate &candidate : candidates(environment))
        paths.append(candidate.path);
    return paths;
}

QStringList lockFolders(const EnvironmentVariables &environment)
{
    QStringList folders;
    for (const Candidate &candidate : candidates(environment)) {
        prepare(candidate);
        if (usable(candidate.path, false))
            folders.append(candidate.path);
    }
    return folders;
}

std::optional<QString> ownPrivateFolder()
{
    for (const Candidate &candidate : candidates(processPlaceVariables())) {
        if (!socketFitsIn(candidate.path))
            continue;
        prepare(candidate);
        if (usable(candidate.path))
            return candidate.path;
    }
    return std::nullopt;
}

QStringList existingPrivateFolders()
{
    QStringList folders;
    for (const QString &candidate : privateFolderCandidates()) {
        if (usable(candidate))
            folders.append(candidate);
    }
    return folders;
}

bool isPrivateFolder(const QString &path)
{
    struct stat info
    { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace devev::platform
