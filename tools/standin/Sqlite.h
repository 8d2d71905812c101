#pragma once
// Thin owning wrappers over SQLite's C interface: a connection and a prepared statement, each
// released on every way out. Failures raise SqliteError with SQLite's own message.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) { }
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1, as in SQL's ?1.
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& BindBlob(int index, std::string_view bytes);
    // Advances to the next row; false when the statement is done.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    // Makes the statement ready for new parameters (clears the old ones).
    void Reset();

    std::int64_t ColumnInt64(int column) const;
    std::string ColumnText(int column) const;
    // The text of a column, valid until the statement steps or is reset.
    std::string_view ColumnTextView(int column) const;
    // The bytes of a blob column, valid until the statement steps or is reset.
    std::string_view ColumnBlob(int column) const;
    bool ColumnIsNull(int column) const;

private:
    void Check(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };
    SqliteDb(const std::string& path, Mode mode);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Runs one or more statements without parameters (schema, pragmas, transactions).
    void Exec(const char* sql);
    // A statement meant to be kept and reused.
    SqliteStatement Prepare(std::string_view sql);
    std::int64_t LastInsertRowId() const;
    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE on construction; ROLLBACK unless Commit() was called.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void Commit();

private:
    SqliteDb& db_;
    bool done_ = false;
};
