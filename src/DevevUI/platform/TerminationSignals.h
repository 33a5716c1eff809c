#pragma once

#include <csignal>
#include <iterator>

#include <QObject>

class QSocketNotifier;

namespace devev::platform {

// Turns SIGTERM (logout, shutdown, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal
// or the session closed) into a Qt signal on the main thread, so that they end the application
// through its normal quit. The handler itself
// only writes the signal's number into a socket pair; a socket notifier reads it in the event
// loop. One instance at a time; the previous handlers come back when it goes.
//
// Until the event loop first turns, a signal ends the process at once, as it would without a
// handler: the launch before it may be busy for a long time (waiting for a running instance to
// answer, reading what another program put in the data folder), and the user cannot have typed
// anything yet that the quit would have to write.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the socket pair or the handlers could not be set up; the signals then keep
    // their default effect.
    bool isActive() const { return notifier_ != nullptr; }
    // Whether a signal now goes to the event loop rather than end the process at once.
    static bool deliversToEventLoop();

signals:
    void received(int signalNumber);

private:
    void readPending();

    int sockets_[2] = {-1, -1};
    QSocketNotifier *notifier_ = nullptr;
    static constexpr int caught[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction previous_[std::size(caught)] = {};
};

} // namespace devev::platform
