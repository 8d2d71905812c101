#pragma once
// The saved login: "config.xml" in the user's config folder (see UserFolders.h), an INI file with one section "LC":
//   1 = Base64 of the user name's code-page bytes
//   2 = Base64 of the password's code-page bytes, protected for the current user
//   3 = "1" when the user asked to remember the login, else "0"
// The keys are written in that order. The file holds a secret, so it is kept at mode 0600.
#include <QString>

#include <stdexcept>

struct TSavedLogin {
    QString UserName;
    QString Password;
    bool SavePassword = false;
};

// Folder + "config.xml"; the folder is UserFolder(TUserFolder::Config) unless changed.
QString LoginConfigFileName();
// Tests and tools keep their config.xml elsewhere; an empty folder brings back the user's.
void SetLoginConfigFolder(const QString& folder);

// Never raises: a missing, unreadable or incomplete file gives an unticked box and empty fields.
// The name and the password are read only when the box was ticked. A password that does not
// unprotect (a file of an earlier version, or from another account) is taken as the decoded
// bytes themselves.
TSavedLogin LoadLoginConfig();

// Writes the three keys in order. Raises EIniFileException ("Unable to write to <file>") when the
// file cannot be written, and EProtectionFailed when the password cannot be protected; the keys
// after the failing one are then not written.
void SaveLoginConfig(const TSavedLogin& login);

class EProtectionFailed : public std::runtime_error {
public:
    EProtectionFailed();
};
