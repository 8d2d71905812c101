/*
 * Keeps account names with password hashes in a database table and checks logins against them.
 * Hashing and verification run through libsodium, which is initialised on first use. Check joins
 * two halves, a lookup with a prepared statement and a hash comparison that touches no member.
 */
#include "Accounts.h"

#include <sodium.h>

#include <mutex>
#include <stdexcept>

namespace {

void InitSodium()
{
    static std::once_flag once;
    // A throw leaves the flag unset, so the next call tries again. sodium_init gives 1 when the
    // library is already initialised, hence the test for negative values only.
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot be initialised");
    });
}

std::string HashPassword(const QString& password)
{
    InitSodium();
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // The string carries the algorithm, its limits and the salt, so verifying needs nothing else
    // stored.
    return hash;
}

bool VerifyPassword(const std::string& hash, const QString& password)
{
    InitSodium();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.c_str(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) == 0;
}

// The hash that a check of an unknown name verifies against.
const std::string& DecoyHash()
{
    static const std::string hash = HashPassword(QStringLiteral("decoy password of no account"));
    return hash;
}

} // namespace

Accounts::Accounts(SqliteDb& db)
    : select_(db.Prepare("SELECT password_hash FROM accounts WHERE name = ?1")),
      upsert_(db.Prepare("INSERT INTO accounts(name, password_hash) VALUES(?1, ?2) "
                         "ON CONFLICT(name) DO UPDATE SET password_hash = excluded.password_hash"))
{
}

bool Accounts::SetPassword(const QString& name, const QString& password)
{
    if (name.isEmpty() || password.isEmpty())
        throw std::invalid_argument("an account needs a name and a password");
    const std::string utf8Name = name.toStdString();
    select_.Bind(1, utf8Name);
    // Looked up first because the upsert does not tell an insert from an update. The reset ends
    // the read before the write starts.
    const bool exists = select_.Step();
    select_.Reset();
    upsert_.Bind(1, utf8Name).Bind(2, HashPassword(password));
    upsert_.Run();
    return !exists;
}

bool Accounts::Check(const QString& name, const QString& password)
{
    return Verify(StoredHash(name), password);
}

std::optional<std::string> Accounts::StoredHash(const QString& name)
{
    select_.Bind(1, name.toStdString());
    std::optional<std::string> hash;
    if (select_.Step())
        hash = select_.ColumnText(0);
    select_.Reset();
    return hash;
}

std::string Accounts::Hash(const QString& password)
{
    return HashPassword(password);
}

bool Accounts::Verify(const std::optional<std::string>& storedHash, const QString& password)
{
    // An absent hash and an empty password both fail, but only after a comparison whose result is
    // dropped.
    if (!storedHash || password.isEmpty()) {
        VerifyPassword(DecoyHash(), password);
        return false;
    }
    return VerifyPassword(*storedHash, password);
}
