#pragma once
// One client per user. The first client listens on a local socket of the user's own
// ($XDG_RUNTIME_DIR/quillfen-client, else a socket that only the user can reach in the temporary
// folder); a client started while it runs finds it there, asks it to come to the front, and ends.
// A socket left behind by a client that did not end normally is taken over. Claiming is done
// under a lock file beside the socket, so that of two clients started at the same moment one
// runs.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket's path or name; the default is the user's client socket.
    explicit TSingleInstance(QString name = DefaultName());
    ~TSingleInstance() override;

    static QString DefaultName();

    enum class TClaim {
        First,        // this is the only client; it now answers the others
        AnotherRuns,  // another client runs and has been asked to come to the front
        NotAvailable, // no socket could be made; this client runs on its own
    };
    TClaim Claim();

    // Called on the window thread for each later client that asks.
    std::function<void()> OnRaiseRequest;

private:
    void Answer();

    QString name_;
    std::unique_ptr<QLocalServer> server_;
};
