#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace {

constexpr int kWaitMs = 2000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");

} // namespace

TSingleInstance::TSingleInstance(QString name) : name_(std::move(name))
{
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::DefaultName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("quillfen-client"));
    return QStringLiteral("quillfen-client-%1").arg(::getuid());
}

TSingleInstance::TClaim TSingleInstance::Claim()
{
    // A bare name lives in the temporary folder; its lock file beside it.
    const QString socketPath = name_.startsWith(u'/') ? name_ : QDir(QDir::tempPath()).filePath(name_);
    QLockFile lock(socketPath + QStringLiteral(".lock"));
    if (!lock.tryLock(kWaitMs * 2))
        return TClaim::NotAvailable;

    QLocalSocket other;
    other.connectToServer(name_);
    if (other.waitForConnected(kWaitMs)) {
        other.write(kRaise);
        other.waitForBytesWritten(kWaitMs);
        // The running client reads the request and then closes the connection.
        other.waitForDisconnected(kWaitMs);
        return TClaim::AnotherRuns;
    }

    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_)) {
        // No one answers there: a socket left by a client that did not end normally.
        QLocalServer::removeServer(name_);
        if (!server->listen(name_))
            return TClaim::NotAvailable;
    }
    server_ = std::move(server);
    connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::Answer);
    return TClaim::First;
}

void TSingleInstance::Answer()
{
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine())
                return;
            // Raised before the answer: the other client ends once the window is in front.
            if (client->readLine() == kRaise && OnRaiseRequest)
                OnRaiseRequest();
            client->disconnectFromServer();
        });
    }
}
