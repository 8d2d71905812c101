#pragma once
// Builders for the update tests: real 7z archives made with Debian's 7z command, signed
// packages, a local update server, and a window that records UM_UPDATEPROCESS reports.
#include "platform/WindowMessages.h"
#include "support/RawHttpServer.h"
#include "support/TestHelpers.h"
#include "update/UpdateEnvironment.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using TArchiveFiles = std::vector<std::pair<QString, QByteArray>>; // path inside the archive, content

// 7-Zip's library as Debian installs it.
QString SystemLibraryPath();

// The password of the client's update packages.
inline const QString kArchivePassword = QStringLiteral("mkvfilebundlez19880713");

struct TArchiveOptions {
    QString password = kArchivePassword;
    bool encryptHeaders = false;
    bool storeFullPaths = false; // item paths exactly as given, "../" and absolute ones included
};

// Writes the files into a folder of workDir and archives them from there into archivePath with
// the 7z command; the archive holds them under their given paths, with their folders as items of
// their own. Returns the archive's bytes.
QByteArray Make7z(const QString& workDir, const QString& archivePath, const TArchiveFiles& files,
                  const TArchiveOptions& options = {});
// Archive bytes followed by the version trailer.
QByteArray MakePackage(const QByteArray& archive, const QString& version);

// A key pair made for one test.
struct TTestKeys {
    TTestKeys();
    QByteArray publicKey;
    QByteArray secretKey;
    QByteArray Sign(const QByteArray& bytes) const;
};

// Serves files under their request targets; any other target gets 404.
class TUpdateServer {
public:
    TUpdateServer();
    void Put(const QByteArray& target, const QByteArray& body, int status = 200);
    void Remove(const QByteArray& target);
    QString Url(const QString& path) const { return server_.Url(path); }
    std::vector<RawHttpRequest> Requests() { return server_.Requests(); }

private:
    std::mutex lock_;
    std::map<QByteArray, std::pair<int, QByteArray>> files_;
    RawHttpServer server_;
};

// The environment of an update run for a client in appFolder with its copy of the library
// beside it (7z.so), its queue file at queueFilePath, the update files at updateUrl
// ("http://host:port/Update/") and packages signed with the secret key of publicKey.
TUpdateEnvironment ClientUpdateEnvironment(const QString& appFolder, const QString& updateUrl,
                                           const QString& queueFilePath, const QByteArray& publicKey);

// A window that records the stage codes it receives (wParam 2 only).
class TReportWindow : public QObject {
public:
    TReportWindow();
    HWND Handle() const { return handle_; }
    std::vector<int> Codes();
    // Runs the event loop until a run ends (0, 1, 5 or 6 arrives) and no worker thread runs.
    bool WaitForEnd();
    // Codes as text, each run of 8 shown once as "8+": "3 4 7 8+ 1".
    QString Sequence();
    // Called on every report, on the window's thread, before it is recorded.
    std::function<void(int)> onReport;

private:
    std::mutex lock_;
    std::vector<int> codes_;
    HWND handle_ = 0;
};

// Everything this test program has written to its error log so far (a temporary folder).
QByteArray ErrorLogText();

// Writes a file, making its folder first.
bool PutFile(const QString& path, const QByteArray& bytes);

// A client in app with an update staged for each of its files and queued in queue, as the
// updater finds it. The names are in the queue's order, which is the order of the swaps; the
// last one is new to the client.
struct TStagedUpdate {
    QString app;
    QString queue;
    QStringList names = {QStringLiteral("Quillfen搜索.EXE"), QStringLiteral("data/a.png"),
                         QStringLiteral("data/more/b.bin"), QStringLiteral("TWAU.exe"),
                         QStringLiteral("data/added.txt")};
    bool HadOld(int i) const { return i < names.size() - 1; }
    QByteArray OldText(int i) const { return "old " + names[i].toUtf8(); }
    QByteArray NewText(int i) const { return "new " + names[i].toUtf8(); }
    // Writes the old client, the staged files and the queue afresh.
    void Prepare() const;
};

QStringList FilesUnder(const QString& folder); // relative paths of every file below folder, sorted
