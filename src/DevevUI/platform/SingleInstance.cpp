#include "platform/SingleInstance.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace devev::platform {

namespace {

// A request is one short line; anything longer is not ours.
constexpr qint64 longestRequest = 64;
constexpr int idleConnectionMilliseconds = 5000;

// The user's own folder for the socket in the shared temporary folder: made for the user alone,
// or, when it is there already, taken only when it is a folder of this user (then narrowed to the
// user alone). Nothing otherwise.
std::optional<QString> privateTemporaryFolder()
{
    const QString path
        = QDir(QDir::tempPath()).filePath(QStringLiteral("devev-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat info
    { };
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid())
        return std::nullopt;
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return std::nullopt;
    return SingleInstance::isPrivateFolder(path) ? std::optional<QString>(path) : std::nullopt;
}

// Whether the connected peer runs as this user.
bool peerIsThisUser(const QLocalSocket &socket)
{
    struct ucred peer
    { };
    socklen_t size = sizeof peer;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::getuid();
}

} // namespace

bool SingleInstance::isPrivateFolder(const QString &path)
{
    struct stat info
    { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<QString> SingleInstance::serverName(const QString &dataDirectory)
{
    const QFileInfo folder(dataDirectory);
    const QString canonical = folder.canonicalFilePath();
    const QString path
        = canonical.isEmpty() ? QDir::cleanPath(folder.absoluteFilePath()) : canonical;
    const QByteArray hash
        = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    const QString name
        = QStringLiteral("devev-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QDir(runtime).filePath(name);
    if (const auto folder = privateTemporaryFolder())
        return QDir(*folder).filePath(name);
    return std::nullopt;
}

bool SingleInstance::askToReopen(const QString &name, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    // Whoever else listens under the name could answer "ok" and end every launch unseen.
    if (!peerIsThisUser(socket))
        return false;
    socket.write(reopenRequest);
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < longestRequest) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            break;
        answer += socket.readAll();
    }
    return answer == reopenAnswer;
}

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

bool SingleInstance::listen(const QString &name)
{
    // Listening with access options puts the new socket in place by renaming it over whatever
    // holds the name, so a live instance is looked for first; a socket file left by an instance
    // that is gone is simply replaced.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200))
        return false;
    if (server_.listen(name))
        return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A connection that never says anything is not kept open.
        QTimer::singleShot(idleConnectionMilliseconds, socket,
                           [socket] { socket->disconnectFromServer(); });
        QPointer<QLocalSocket> guarded(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guarded] {
            if (!guarded)
                return;
            if (!guarded->canReadLine()) {
                if (guarded->bytesAvailable() > longestRequest)
                    guarded->disconnectFromServer();
                return;
            }
            const QByteArray request = guarded->readLine(longestRequest);
            if (request == reopenRequest) {
                guarded->write(reopenAnswer);
                guarded->flush();
                emit reopenRequested();
            }
            guarded->disconnectFromServer();
        });
    }
}

} // namespace devev::platform
