#pragma once

// The launch's end of the socket an instance listens on for its window, done by hand, for the
// tests of the instance's side.

#include "platform/SingleInstance.h"
#include "testsupport/QtEventLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace devev::testing {

inline sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(),
                std::min<size_t>(native.size(), sizeof address.sun_path - 1));
    return address;
}

// A launch's end of the socket, done by hand (non-blocking): connected, or -1 when the listener
// refused or its queue is full.
inline int knock(const QString &path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Sends the bytes, shuts the connection for sending (a request without its line's end meets the
// end of the connection), and returns all that comes back until the instance closes it.
inline QByteArray exchange(const QString &path, const QByteArray &request)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    const timeval patience{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return "no connection";
    }
    if (::send(socket, request.constData(), request.size(), MSG_NOSIGNAL) != request.size()) {
        ::close(socket);
        return "not sent";
    }
    ::shutdown(socket, SHUT_WR);
    QByteArray answer;
    char buffer[256];
    ssize_t got;
    while ((got = ::recv(socket, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, got);
    ::close(socket);
    // Closed with part of a long request unread, the connection ends as reset.
    return got == 0 || errno == ECONNRESET ? answer : answer + " (no end)";
}

// Runs the work beside the event loop the listener needs.
template<typename Work>
auto besideTheEventLoop(Work work)
{
    auto result = std::async(std::launch::async, work);
    spinUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              15000);
    return result.get();
}

inline bool askFromAnotherThread(const QString &name, int timeoutMilliseconds = 1000)
{
    return besideTheEventLoop(
        [&] { return platform::SingleInstance::askToReopen(name, timeoutMilliseconds); });
}

} // namespace devev::testing
