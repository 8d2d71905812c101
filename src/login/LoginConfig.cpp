#include "login/LoginConfig.h"

#include "platform/CodePage.h"
#include "platform/DataProtection.h"
#include "platform/IniFile.h"
#include "util/Base64.h"
#include "util/ErrorLog.h"
#include "util/UserFolders.h"

#include <mutex>

namespace {

const QString kSection = QStringLiteral("LC");
const QString kUserNameKey = QStringLiteral("1");
const QString kPasswordKey = QStringLiteral("2");
const QString kSaveKey = QStringLiteral("3");

// Guards gFolder, so a path is not built while another thread replaces the folder.
std::mutex gFolderLock;
QString gFolder;

TIniFile ConfigFile()
{
    TIniFile ini(LoginConfigFileName());
    ini.FileMode = 0600;
    return ini;
}

QString RecoverPassword(const QString& stored)
{
    const QByteArray decoded = Base64DecodeAnsi(ToAnsi(stored));
    QByteArray plain;
    if (UnprotectUserData(decoded, plain))
        return FromAnsi(plain);
    return FromAnsi(decoded);
}

} // namespace

EProtectionFailed::EProtectionFailed()
    : std::runtime_error("Unable to protect the password: the key file " + UserDataKeyFileName().toStdString()
                         + " cannot be read or created")
{
}

QString LoginConfigFileName()
{
    std::lock_guard<std::mutex> lock(gFolderLock);
    QString folder = gFolder.isEmpty() ? UserFolder(TUserFolder::Config) : gFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("config.xml");
}

void SetLoginConfigFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(gFolderLock);
    gFolder = folder;
}

TSavedLogin LoadLoginConfig()
{
    const TIniFile ini = ConfigFile();
    TSavedLogin login;
    login.SavePassword = ini.ReadBool(kSection, kSaveKey, false);
    if (!ini.ReadProblem().isEmpty())
        WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("%1 is not read: %2").arg(ini.FileName(), ini.ReadProblem())),
                     true);
    if (login.SavePassword) {
        login.UserName = FromAnsi(Base64DecodeAnsi(ToAnsi(ini.ReadString(kSection, kUserNameKey, QString()))));
        login.Password = RecoverPassword(ini.ReadString(kSection, kPasswordKey, QString()));
    }
    return login;
}

void SaveLoginConfig(const TSavedLogin& login)
{
    TIniFile ini = ConfigFile();
    // Base64 is plain ASCII, so fromLatin1 loses nothing and no line break in the name can split
    // the INI line.
    ini.WriteString(kSection, kUserNameKey, QString::fromLatin1(Base64EncodeAnsi(ToAnsi(login.UserName))));
    QByteArray sealed;
    // Never fall back to the password in the clear.
    if (!ProtectUserData(ToAnsi(login.Password), sealed))
        throw EProtectionFailed();
    ini.WriteString(kSection, kPasswordKey, QString::fromLatin1(Base64EncodeAnsi(sealed)));
    // Written last, so a throw above leaves the earlier flag as it was.
    ini.WriteBool(kSection, kSaveKey, login.SavePassword);
    // The file would be hidden on Windows; Linux has no such attribute, so nothing more to do.
}
