#include "platform/SingleInstance.h"

#include "platform/DataFolderKeys.h"
#include "platform/PrivateFolders.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

namespace devev::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A request is one short line; anything longer is not ours.
constexpr qsizetype longestRequest = 64;
constexpr int idleConnectionMilliseconds = 5000;
// Launches that may wait at once while the window is busy; more find the queue full and retry.
constexpr int waitingLaunches = 50;
// How soon a launch knocks again at a listener whose queue is full.
constexpr int busyRetryMilliseconds = 5;
// How long the listener rests when the process has no descriptor left for a new connection (the
// launches stay queued meanwhile): without the rest it would be woken for them without end.
constexpr int acceptRestMilliseconds = 1000;

// The socket address of the path. Nothing when the path does not fit: a path cut short would name
// another socket.
std::optional<sockaddr_un> socketAddress(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || native.contains('\0')
        || native.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, native.constData(), native.size());
    return address;
}

const sockaddr *asAddress(const sockaddr_un &address)
{
    return reinterpret_cast<const sockaddr *>(&address);
}

// A descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int descriptor)
        : descriptor_(descriptor)
    { }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { close(); }
    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    int release() { return std::exchange(descriptor_, -1); }
    void close()
    {
        if (descriptor_ >= 0)
            ::close(release());
    }

private:
    int descriptor_;
};

Descriptor streamSocket()
{
    return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// The time left of a step, for poll (negative: no limit).
int millisecondsLeft(std::optional<Clock::time_point> deadline)
{
    if (!deadline)
        return -1;
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

std::optional<Clock::time_point> deadlineAfter(int milliseconds)
{
    if (milliseconds < 0)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Waits until the socket is ready for the events (or has failed, or its peer has gone).
bool waitFor(int descriptor, short events, int timeoutMilliseconds)
{
    const auto deadline = deadlineAfter(timeoutMilliseconds);
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

enum class Reach {
    connected,
    busy,   // a listener whose queue stayed full
    nobody, // nobody there, a socket file that no one listens on any more, no access
};

// Connects to the listener at the address. A listener too busy to take its waiting connections
// has a full queue: it is knocked at again while the step's time lasts. Anything else fails at
// once.
Reach connectTo(int descriptor, const sockaddr_un &address, int timeoutMilliseconds)
{
    const auto deadline = deadlineAfter(timeoutMilliseconds);
    for (;;) {
        if (::connect(descriptor, asAddress(address), sizeof address) == 0)
            return Reach::connected;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return Reach::nobody;
        const int left = millisecondsLeft(deadline);
        if (left == 0)
            return Reach::busy;
        ::poll(nullptr, 0,
               left < 0 ? busyRetryMilliseconds : std::min(left, busyRetryMilliseconds));
    }
}

bool sendAll(int descriptor, QByteArrayView data, int timeoutMilliseconds)
{
    while (!data.isEmpty()) {
        // A peer that has gone is a failed send, never a signal that ends this process.
        const ssize_t sent = ::send(descriptor, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data = data.sliced(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno == EAGAIN && waitFor(descriptor, POLLOUT, timeoutMilliseconds))
            continue;
        return false;
    }
    return true;
}

// Whether the connected peer runs as this user.
bool peerIsThisUser(int descriptor)
{
    struct ucred peer
    { };
    socklen_t size = sizeof peer;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::getuid();
}

// Whether a live instance listens at the address (also one too busy to take connections now).
bool someoneListensAt(const sockaddr_un &address)
{
    const Descriptor probe = streamSocket();
    if (!probe.valid())
        return false;
    int result;
    do
        result = ::connect(probe.get(), asAddress(address), sizeof address);
    while (result != 0 && errno == EINTR);
    return result == 0 || errno == EAGAIN;
}

// One accepted connection: its first line "reopen" is answered "ok" and asks for the window; any
// other line, a line too long, the peer going or staying silent too long closes it unanswered.
class ReopenRequest : public QObject
{
public:
    ReopenRequest(int descriptor, std::function<void()> reopen, QObject *parent)
        : QObject(parent)
        , descriptor_(descriptor)
        , reopen_(std::move(reopen))
        , readable_(descriptor, QSocketNotifier::Read)
    {
        connect(&readable_, &QSocketNotifier::activated, this, &ReopenRequest::read);
        QTimer::singleShot(idleConnectionMilliseconds, this, &ReopenRequest::finish);
    }

private:
    void read()
    {
        char buffer[longestRequest + 1];
        for (;;) {
            const ssize_t got = ::recv(descriptor_.get(), buffer, sizeof buffer, 0);
            if (got > 0) {
                received_.append(buffer, got);
                if (received_.contains('\n') || received_.size() > longestRequest)
                    break;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                return; // the rest of the line is still to come
            finish();
            return;
        }
        const qsizetype end = received_.indexOf('\n');
        const bool asked = end >= 0 && received_.first(end + 1) == SingleInstance::reopenRequest;
        if (asked)
            sendAll(descriptor_.get(), SingleInstance::reopenAnswer, 0);
        finish();
        if (asked)
            reopen_();
    }

    // Closed at once, so that a peer waiting for the end sees it now.
    void finish()
    {
        readable_.setEnabled(false);
        descriptor_.close();
        deleteLater();
    }

    Descriptor descriptor_;
    std::function<void()> reopen_;
    QSocketNotifier readable_;
    QByteArray received_;
};

} // namespace

QStringList SingleInstance::socketNames(const QString &privateFolder, const DataFolderKeys &keys)
{
    QStringList names;
    for (const QString &key : keys.all())
        names.append(QDir(privateFolder).filePath(key));
    return names;
}

bool SingleInstance::askHolderToReopen(const QString &dataDirectory, int timeoutMilliseconds)
{
    const DataFolderKeys keys = DataFolderKeys::of(dataDirectory);
    for (const QString &folder : existingPrivateFolders()) {
        for (const QString &name : socketNames(folder, keys)) {
            switch (ask(name, timeoutMilliseconds)) {
            case Reply::answered:
                return true;
            case Reply::silent:
                // The holder itself, too busy to answer: its other sockets would keep the launch
                // waiting as long again.
                return false;
            case Reply::nobody:
                break;
            }
        }
    }
    return false;
}

bool SingleInstance::askToReopen(const QString &name, int timeoutMilliseconds)
{
    return ask(name, timeoutMilliseconds) == Reply::answered;
}

SingleInstance::Reply SingleInstance::ask(const QString &name, int timeoutMilliseconds)
{
    const auto address = socketAddress(name);
    if (!address)
        return Reply::nobody;
    const Descriptor socket = streamSocket();
    if (!socket.valid())
        return Reply::nobody;
    switch (connectTo(socket.get(), *address, timeoutMilliseconds)) {
    case Reach::connected:
        break;
    case Reach::busy:
        return Reply::silent;
    case Reach::nobody:
        return Reply::nobody;
    }
    // Whoever else listens under the name could answer "ok" and end every launch unseen.
    if (!peerIsThisUser(socket.get()))
        return Reply::nobody;
    if (!sendAll(socket.get(), reopenRequest, timeoutMilliseconds))
        return Reply::silent;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < longestRequest) {
        if (!waitFor(socket.get(), POLLIN, timeoutMilliseconds))
            break;
        char buffer[longestRequest];
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got > 0)
            answer.append(buffer, got);
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return answer == reopenAnswer ? Reply::answered : Reply::silent;
}

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{ }

SingleInstance::~SingleInstance()
{
    if (!isListening())
        return;
    incoming_.reset();
    ::close(listener_);
    ::unlink(QFile::encodeName(path_).constData());
}

bool SingleInstance::listen(const QString &name)
{
    if (isListening())
        return false;
    const auto address = socketAddress(name);
    if (!address || someoneListensAt(*address))
        return false;

    // The socket is made under a name of its own beside the final one, narrowed to its owner, and
    // then renamed over whatever holds the name: a socket file left by an instance that is gone is
    // replaced in one step, and the socket is never reachable by others, not even for a moment.
    const QString staging = QFileInfo(name).absoluteDir().filePath(
        QStringLiteral(".devev-%1")
            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')));
    const auto stagingAddress = socketAddress(staging);
    if (!stagingAddress)
        return false;
    Descriptor listener = streamSocket();
    if (!listener.valid()
        || ::bind(listener.get(), asAddress(*stagingAddress), sizeof *stagingAddress) != 0)
        return false;
    const bool placed = ::listen(listener.get(), waitingLaunches) == 0
                        && ::chmod(stagingAddress->sun_path, S_IRWXU) == 0
                        && ::rename(stagingAddress->sun_path, address->sun_path) == 0;
    if (!placed) {
        ::unlink(stagingAddress->sun_path);
        return false;
    }

    listener_ = listener.release();
    path_ = name;
    incoming_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(incoming_.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection >= 0) {
            new ReopenRequest(
                connection, [this] { emit reopenRequested(); }, this);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EAGAIN:
            return;
        default:
            // Out of descriptors or memory: the launches stay queued until the rest is over.
            incoming_->setEnabled(false);
            QTimer::singleShot(acceptRestMilliseconds, this, [this] {
                if (incoming_)
                    incoming_->setEnabled(true);
            });
            return;
        }
    }
}

} // namespace devev::platform
