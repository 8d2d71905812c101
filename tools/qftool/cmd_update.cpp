// The maker's side of client updates: signing keys, packages and their versions.
#include "QfCommand.h"

#include "settings/UnitGlobalVars.h"
#include "update/PackageSigning.h"
#include "update/PackageVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

int KeyGen(const QfInvocation& call)
{
    if (call.args.size() != 1)
        return Fail(QStringLiteral("usage: qftool keygen DIR"));
    const QString folder = call.args.first();
    QString error;
    if (!WriteSigningKeyPair(folder, error))
        return Fail(error);
    // Read back from the file just written, so the hex printed for the build is what the disk
    // holds. Of the secret key only the path is shown.
    const QByteArray publicKey = ReadKeyFile(QDir(folder).filePath(kPublicKeyFileName), kSignPublicKeyBytes);
    PrintLine(QStringLiteral("secret key: %1 (keep it private)").arg(QDir(folder).filePath(kSecretKeyFileName)));
    PrintLine(QStringLiteral("public key: %1").arg(QDir(folder).filePath(kPublicKeyFileName)));
    PrintLine(
        QStringLiteral("build the client with -DQF_UPDATE_PUBLIC_KEY=%1").arg(QString::fromLatin1(publicKey.toHex())));
    return 0;
}

// QSaveFile collects the bytes in a temporary file and puts it in place at commit, so a failed or
// short write leaves an earlier file at path as it was.
bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Archives the entries of sourceFolder with Debian's 7z command (started directly, never
// through a shell), data encrypted with password.
bool Make7zArchive(const QString& sourceFolder, const QString& archivePath, const QString& password, QString& error)
{
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
    if (sevenZip.isEmpty()) {
        error = QStringLiteral("the 7z command is missing (Debian package p7zip-full)");
        return false;
    }
    // These are bare names, hidden ones included, so paths in the archive start inside
    // sourceFolder and not with the folder itself. They resolve through the working directory set
    // below.
    const QStringList entries =
        QDir(sourceFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    if (entries.isEmpty()) {
        error = QStringLiteral("%1 is empty").arg(sourceFolder);
        return false;
    }
    // Nobody can answer prompts here, hence -y. The final -- ends the switches, so an entry named
    // "-x" is read as a file name.
    QStringList args{QStringLiteral("a"),  QStringLiteral("-t7z"),          QStringLiteral("-bd"),
                     QStringLiteral("-y"), QStringLiteral("-p") + password, archivePath,
                     QStringLiteral("--")};
    args.append(entries);
    QProcess zip;
    zip.setWorkingDirectory(sourceFolder);
    zip.setProcessChannelMode(QProcess::MergedChannels);
    zip.start(sevenZip, args);
    // With -1 the wait has no time limit, as a large folder may take long; it also returns false
    // if 7z could not start. A crash or any nonzero exit code, 7z's warnings (1) included, counts
    // as failure, and the merged output supplies the message.
    if (!zip.waitForFinished(-1) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0) {
        error = QStringLiteral("7z failed: %1").arg(QString::fromLocal8Bit(zip.readAll()).trimmed());
        return false;
    }
    return true;
}

int Pack(const QfInvocation& call)
{
    const QString usage =
        QStringLiteral("usage: qftool pack SRCDIR VERSION OUTFILE --key SECRETKEYFILE [--password P]");
    const QStringList& args = call.args;
    const QString keyFile = call.Value(QStringLiteral("key"));
    const QString password =
        call.IsSet(QStringLiteral("password")) ? call.Value(QStringLiteral("password")) : UpdateArchivePassword;
    if (args.size() != 3 || keyFile.isEmpty())
        return Fail(usage);
    const QString sourceFolder = args.at(0);
    const QString version = args.at(1);
    const QString outFile = args.at(2);
    if (!QFileInfo(sourceFolder).isDir())
        return Fail(QStringLiteral("%1 is not a folder").arg(sourceFolder));
    if (password.isEmpty())
        return Fail(QStringLiteral("the archive password must not be empty"));
    const QByteArray secretKey = ReadKeyFile(keyFile, kSignSecretKeyBytes);
    if (secretKey.isEmpty())
        return Fail(QStringLiteral("%1 holds no secret signing key").arg(keyFile));

    QTemporaryDir work;
    if (!work.isValid())
        return Fail(QStringLiteral("cannot create a temporary folder"));
    const QString archivePath = work.filePath(QStringLiteral("package.7z"));
    QString error;
    if (!Make7zArchive(QFileInfo(sourceFolder).absoluteFilePath(), archivePath, password, error))
        return Fail(error);
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1").arg(archivePath));
    const QByteArray package = archive.readAll() + BuildPackageTrailer(version);
    if (!WriteWholeFile(outFile, package))
        return Fail(QStringLiteral("cannot write %1").arg(outFile));
    if (!WriteWholeFile(outFile + QStringLiteral(".sig"), SignDetached(package, secretKey)))
        return Fail(QStringLiteral("cannot write %1.sig").arg(outFile));
    PrintLine(QStringLiteral("%1 (%2 bytes, version %3) and %1.sig").arg(outFile).arg(package.size()).arg(version));
    return 0;
}

int PkgVersion(const QfInvocation& call)
{
    if (call.args.size() != 1)
        return Fail(QStringLiteral("usage: qftool pkgversion FILE"));
    try {
        PrintLine(ReadPackageVersion(call.args.first()));
        return 0;
    } catch (const EPackageError& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
}

const QfCommandRegistrar r1("keygen", "keygen DIR                 write a new package signing key pair into DIR",
                            KeyGen);
const QfCommandRegistrar r2(
    "pack", "pack SRCDIR VERSION OUTFILE --key SECRETKEYFILE [--password P]   build a signed update package", Pack,
    {"--key=", "--password="});
const QfCommandRegistrar r3("pkgversion",
                            "pkgversion FILE            the version an update package carries (\"E\": none)",
                            PkgVersion);

} // namespace
