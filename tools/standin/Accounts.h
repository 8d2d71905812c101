#pragma once
// Accounts of the login endpoint. Only argon2id hashes of the passwords are stored (libsodium,
// interactive limits); a check of an unknown name costs as much as one of a known name, so the
// answer time does not tell which names exist.
#include "Sqlite.h"

#include <QString>

#include <optional>
#include <string>

class Accounts {
public:
    explicit Accounts(SqliteDb& db);
    // Adds the account, or gives an existing one the new password. Returns true when the account
    // is new. Throws std::invalid_argument for an empty name or password.
    bool SetPassword(const QString& name, const QString& password);
    bool Check(const QString& name, const QString& password);
    // The two halves of Check, so that the slow hash comparison needs no database connection.
    std::optional<std::string> StoredHash(const QString& name);
    static bool Verify(const std::optional<std::string>& storedHash, const QString& password);
    // The argon2id hash that is stored for a password.
    static std::string Hash(const QString& password);

private:
    SqliteStatement select_;
    SqliteStatement upsert_;
};
