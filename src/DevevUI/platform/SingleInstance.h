#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace devev::platform {

// The window's way back for a second launch. The instance that owns a data folder listens on a
// Unix domain socket named from a hash of that folder; a second launch on the same folder asks it
// to bring its window back and then ends. The socket lives in a folder that only this user can
// reach and is itself for the owner alone, an answer counts only from a process of this user, and
// the only thing it can ask is that the window be shown. Which instance owns the folder is the
// data folder lock's to say.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The socket of the instance that owns the data folder: in the user's runtime folder when it
    // is theirs alone, else in "devev-<uid>" in the temporary folder, made for the user alone.
    // Nothing when neither can be had (another user holds that name, a link stands in its place):
    // the launch then goes on without a socket.
    static std::optional<QString> serverName(const QString &dataDirectory);

    // Whether the folder is a real folder (no link) of this user that no one else may enter.
    static bool isPrivateFolder(const QString &path);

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
    void acceptConnections();

    int listener_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> incoming_;
};

} // namespace devev::platform
