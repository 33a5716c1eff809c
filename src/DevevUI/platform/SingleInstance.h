#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace devev::platform {

struct DataFolderKeys;

// The window's way back for a second launch. The instance that holds a data folder listens on Unix
// domain sockets named by the folder's keys (DataFolderKeys), one per key, in each folder of the
// user's own (PrivateFolders); a second launch on the same folder, by whatever path, asks it to
// bring its window back and then ends. The socket is itself for the owner alone, an answer counts
// only from a process of this user, and the only thing it can ask is that the window be shown.
// Which instance holds the folder is the data folder lock's to say.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The sockets of the instance that holds the folder with these keys, in one folder of the
    // user's own.
    static QStringList socketNames(const QString &privateFolder, const DataFolderKeys &keys);

    // Asks the instance that holds the data folder for its window, at each of its sockets in each
    // folder of the user's own that is there (the launches of one user may have been given
    // different runtime or temporary folders); true at the first answer. An instance reached that
    // does not answer ends the asking.
    static bool askHolderToReopen(const QString &dataDirectory, int timeoutMilliseconds = 1000);

    // Asks the instance listening under the name to reopen its window; true when it answered, and
    // only when it runs as this user. Waits for the socket alone (at most `timeoutMilliseconds`
    // per step: connecting while the listener's queue is full, sending, each read of the answer),
    // never for the event loop, so it can run before the application is built and on any thread.
    static bool askToReopen(const QString &name, int timeoutMilliseconds = 1000);

    explicit SingleInstance(QObject *parent = nullptr);
    // Stops listening and removes the socket.
    ~SingleInstance() override;

    // Starts listening. A socket left behind by an instance that is gone is replaced; a live one
    // is not (false: another instance owns the folder). False as well when the name does not fit
    // a socket's address.
    bool listen(const QString &name);
    bool isListening() const { return listener_ >= 0; }

    // The request a second launch sends, and the answer.
    static constexpr char reopenRequest[] = "reopen\n";
    static constexpr char reopenAnswer[] = "ok\n";

signals:
    // Another launch asked for the window.
    void reopenRequested();

private:
    enum class Reply {
        answered,
        silent, // reached, but no answer in time (a busy or stopped instance)
        nobody, // no instance of this user listens there
    };
    static Reply ask(const QString &name, int timeoutMilliseconds);

    void acceptConnections();

    int listener_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> incoming_;
};

} // namespace devev::platform
