#pragma once
// A thin owning wrapper over one libpq connection. Every value reaches the server as a bound
// parameter (text format); failures raise PgError with the server's message, or StoreUnavailable
// when the connection is lost or cannot be made. A statement with parameters is prepared on the
// connection the first time it runs, so that the server plans it once, not at every run.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

class PgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A NULL is std::nullopt.
using PgParam = std::optional<std::string>;

// How values travel: as text, or in the server's binary form (bytes as they are, numbers
// big-endian), which spares chunks of the index the hexadecimal text form.
enum class PgFormat { Text = 0, Binary = 1 };

class PgResult {
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PgResult& operator=(PgResult&&) = delete;

    int Rows() const;
    bool IsNull(int row, int column) const;
    std::string Text(int row, int column) const;
    // Text or binary columns.
    std::int64_t Int64(int row, int column) const;
    // The bytes of a binary column, valid while the result lives.
    std::string_view Bytes(int row, int column) const;
    pg_result* Raw() const { return result_; }

private:
    pg_result* result_;
};

class PgConnection {
public:
    // url: a postgresql:// URL (or any libpq connection string).
    explicit PgConnection(std::string url);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PgResult Exec(const std::string& sql, const std::vector<PgParam>& params = {});
    // With the results in the given form and each parameter in its own (text where none given).
    PgResult Exec(const std::string& sql, const std::vector<PgParam>& params, PgFormat results,
                  const std::vector<PgFormat>& paramFormats = {});
    // Runs statements without parameters in one round trip; the result is the last one's.
    PgResult ExecScript(const std::string& sql);
    // Runs a COPY ... FROM STDIN statement with these rows, in COPY's text form (see
    // AppendCopyText).
    void CopyIn(const std::string& sql, std::string_view rows);
    // Whether the connection was lost (the next Exec connects anew).
    bool Broken() const;
    // Closes the connection and opens a new one.
    void Connect();

private:
    // Throws the error of a failed statement: StoreUnavailable when the database went away.
    [[noreturn]] void Fail(pg_result* result);
    // The name of the statement prepared for sql on this connection, prepared now if need be.
    const std::string& Prepared(const std::string& sql, int params);
    std::string url_;
    pg_conn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_; // by SQL text, on conn_
};

// A transaction on the connection: ROLLBACK unless Commit() was called.
class PgTransaction {
public:
    PgTransaction(PgConnection& connection, const char* begin = "BEGIN");
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void Commit();

private:
    PgConnection& connection_;
    bool done_ = false;
};

// Appends a text value as COPY's text form writes it: backslashes, tabs and line breaks escaped.
void AppendCopyText(std::string& out, std::string_view text);
// The text form of a PostgreSQL array of texts, for a bound parameter: {"a","b\"c"}.
std::string PgTextArray(const std::vector<std::string>& items);
// The binary forms of a bigint[] and of a bytea[], for parameters sent as PgFormat::Binary.
std::string PgBinaryInt64Array(const std::vector<std::int64_t>& numbers);
std::string PgBinaryByteaArray(const std::vector<std::string_view>& items);
// The URL without its password, for messages.
std::string PgUrlForMessages(const std::string& url);
