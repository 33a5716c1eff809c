#pragma once

#include <map>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

// Folders only this user can own, where the instances keep their claims on data folders and the
// sockets a second launch asks for the window. A candidate counts only when it is a real folder (no
// link) of this user that no one else may enter, standing in a folder where no other user can move
// it away or put another in its place: one of this user or of the system that others may not write
// to, or whose sticky bit keeps them to their own entries.
namespace devev::platform {

// A launch's environment: the variables that place the candidates are "XDG_RUNTIME_DIR",
// "TMPDIR", "XDG_CACHE_HOME" and "HOME".
using EnvironmentVariables = std::map<std::string, std::string>;

// In order of preference: "devev" in the login session's runtime folder, "devev-<uid>" in the
// temporary folder, "devev-<host>" in the user's cache folder (the host's name because a home
// folder may be shared by several machines, each with its own instances). Of this process, or of
// a launch with the environment given.
QStringList privateFolderCandidates();
QStringList privateFolderCandidates(const EnvironmentVariables &environment);

// Every candidate of a launch with the environment that is such a folder, each made for the user
// alone when it is missing: where the claims on data folders are kept. Launches of one user that
// were given different runtime or temporary folders (a terminal without the login session's, say)
// still share the cache folder.
QStringList lockFolders(const EnvironmentVariables &environment);

// The first candidate that is such a folder, made for the user alone when it is missing, and in
// which a socket named by a data folder's key fits. Nothing when there is none.
std::optional<QString> ownPrivateFolder();

// The candidates that are such folders now, where a running instance may listen; none is made or
// changed.
QStringList existingPrivateFolders();

// Whether the path is a real folder of this user that no one else may enter.
bool isPrivateFolder(const QString &path);

} // namespace devev::platform
