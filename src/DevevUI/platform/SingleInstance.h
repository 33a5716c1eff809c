#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace devev::platform {

// One running application per data folder. The first instance listens on a local socket named
// from a hash of its data folder; a second launch on the same folder asks it to bring its window
// back and then ends. Only the same user can reach the socket, and the only thing it can ask is
// that the window be shown.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The socket of the instance that owns the data folder: in the user's runtime folder when
    // there is one, else in the temporary folder with the user's id in its name.
    static QString serverName(const QString &dataDirectory);

    // Asks the instance listening under the name to reopen its window; true when it answered.
    // Waits for the socket alone (at most `timeoutMilliseconds` per step), never for the event
    // loop, so it can run before the application is built.
    static bool askToReopen(const QString &name, int timeoutMilliseconds = 1000);

    explicit SingleInstance(QObject *parent = nullptr);

    // Starts listening. A socket left behind by an instance that is gone is replaced; a live one
    // is not (false: another instance owns the folder).
    bool listen(const QString &name);
    bool isListening() const { return server_.isListening(); }

    // The request a second launch sends, and the answer.
    static constexpr char reopenRequest[] = "reopen\n";
    static constexpr char reopenAnswer[] = "ok\n";

signals:
    // Another launch asked for the window.
    void reopenRequested();

private:
    void acceptConnection();

    QLocalServer server_;
};

} // namespace devev::platform
