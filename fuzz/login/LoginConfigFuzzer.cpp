// Any config.xml, whoever wrote it, must be read by the INI layer and LoadLoginConfig without a
// crash, a leak or undefined behaviour; and a value written into it must read back.
#include "login/LoginConfig.h"
#include "platform/IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// In memory where possible: every write syncs the file and its folder, which on a disk would
// slow the run to a crawl.
QTemporaryDir* Folder()
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/qf-login-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/qf-login-fuzz-XXXXXX"));
    return &folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The per-user key of the password protection lives here, not in the developer's home.
    setenv("XDG_CONFIG_HOME", QFile::encodeName(Folder()->filePath(QStringLiteral("keys"))).constData(), 1);
    SetLoginConfigFolder(Folder()->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = LoginConfigFileName();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return 0;
    }
    const TSavedLogin login = LoadLoginConfig();
    volatile qsizetype sink = login.UserName.size() + login.Password.size();
    (void)sink;

    TIniFile ini(path);
    sink = ini.ReadInteger(QStringLiteral("LC"), QStringLiteral("3"), 7)
           + ini.ReadString(QStringLiteral("lc"), QStringLiteral("1"), QString()).size();
    try {
        ini.WriteString(QStringLiteral("LC"), QStringLiteral("9"), QStringLiteral("值 value"));
    } catch (const EIniFileException&) {
        return 0;
    }
    if (ini.ReadString(QStringLiteral("LC"), QStringLiteral("9"), QString()) != QStringLiteral("值 value"))
        __builtin_trap(); // a written value must read back, whatever else the file holds
    return 0;
}
