#include "platform/TerminationSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>

namespace devev::platform {

namespace {

// The writing end for the handler: a signal handler can reach nothing but a global, and may only
// call async-signal-safe functions such as write().
volatile sig_atomic_t signalWriteEnd = -1;
// Set once the event loop has turned since the handler was installed.
volatile sig_atomic_t eventLoopRuns = 0;

void onTerminationSignal(int signalNumber)
{
    if (!eventLoopRuns) {
        // The signal's own effect: raised again with the default action, it is delivered as soon
        // as this handler returns, and ends the process whatever the launch is waiting for.
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        ::sigaction(signalNumber, &defaultAction, nullptr);
        ::raise(signalNumber);
        return;
    }
    const int savedErrno = errno;
    const int socket = signalWriteEnd;
    if (socket >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(socket, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets_) != 0)
        return;
    // A full socket must never block the handler; the signals it drops say nothing new.
    ::fcntl(sockets_[0], F_SETFL, ::fcntl(sockets_[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(sockets_[1], F_SETFL, ::fcntl(sockets_[1], F_GETFL) | O_NONBLOCK);
    signalWriteEnd = sockets_[0];
    eventLoopRuns = 0;

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(caught); ++i) {
        if (::sigaction(caught[i], &action, &previous_[i]) == 0)
            continue;
        while (i-- > 0)
            ::sigaction(caught[i], &previous_[i], nullptr);
        signalWriteEnd = -1;
        return;
    }
    notifier_ = new QSocketNotifier(sockets_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    // Runs at the event loop's first turn.
    QMetaObject::invokeMethod(
        this, [] { eventLoopRuns = 1; }, Qt::QueuedConnection);
}

bool TerminationSignals::deliversToEventLoop()
{
    return eventLoopRuns != 0;
}

TerminationSignals::~TerminationSignals()
{
    if (notifier_) {
        for (std::size_t i = 0; i < std::size(caught); ++i)
            ::sigaction(caught[i], &previous_[i], nullptr);
    }
    signalWriteEnd = -1;
    eventLoopRuns = 0;
    for (int socket : sockets_) {
        if (socket >= 0)
            ::close(socket);
    }
}

void TerminationSignals::readPending()
{
    unsigned char number = 0;
    while (::read(sockets_[1], &number, 1) == 1)
        emit received(number);
}

} // namespace devev::platform
