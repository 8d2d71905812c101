/*
 * Runs SQL through libpq, turns its results into C++ values and its failures into exceptions, and
 * encodes rows and arrays for the server. Exec, ExecScript and CopyIn first reconnect if the
 * connection is broken, then hand raw results to a PgResult, which frees them, and failures to
 * Fail, which picks the exception type. The map of prepared statements belongs to one server
 * session, so Connect empties it. PgTransaction runs its own statements through the same Exec.
 */
#include "PgConnection.h"

#include "CatalogueStore.h"

#include <libpq-fe.h>

#include <regex>

PgResult::PgResult(pg_result* result) : result_(result)
{
}

PgResult::~PgResult()
{
    if (result_)
        PQclear(result_);
}

PgResult::PgResult(PgResult&& other) noexcept : result_(other.result_)
{
    other.result_ = nullptr;
}

int PgResult::Rows() const
{
    return PQntuples(result_);
}

bool PgResult::IsNull(int row, int column) const
{
    return PQgetisnull(result_, row, column) != 0;
}

std::string PgResult::Text(int row, int column) const
{
    return std::string(PQgetvalue(result_, row, column), static_cast<size_t>(PQgetlength(result_, row, column)));
}

std::int64_t PgResult::Int64(int row, int column) const
{
    if (PQfformat(result_, column) == 0)
        return std::stoll(PQgetvalue(result_, row, column));
    const std::string_view bytes = Bytes(row, column);
    // A bigint's binary form is eight bytes, so a narrower integer column or a NULL, which has
    // length 0, ends here.
    if (bytes.size() != 8)
        throw PgError("a number column is not a bigint");
    std::uint64_t value = 0;
    // Most significant byte first: 01 02 after six zero bytes gives 1 << 8 | 2 = 258. The unsigned
    // cast prevents sign extension.
    for (char c : bytes)
        value = value << 8 | static_cast<unsigned char>(c);
    return static_cast<std::int64_t>(value);
}

std::string_view PgResult::Bytes(int row, int column) const
{
    return {PQgetvalue(result_, row, column), static_cast<size_t>(PQgetlength(result_, row, column))};
}

PgConnection::PgConnection(std::string url) : url_(std::move(url))
{
    Connect();
}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

void PgConnection::Connect()
{
    if (conn_)
        PQfinish(conn_);
    // Prepared statements end with their session; a name kept from the old one would be unknown to
    // the new.
    prepared_.clear();
    // The defaults come first, so that the URL's own settings override them.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "quillfen-standin", url_.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_)
        throw StoreUnavailable("out of memory while connecting to the database");
    // libpq returns an object even for a failed attempt. It stays in conn_, so Broken() holds and
    // the next statement tries to connect again.
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string message = PQerrorMessage(conn_);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        throw StoreUnavailable("cannot connect to the database " + PgUrlForMessages(url_) + ": " + message);
    }
    if (PQsetClientEncoding(conn_, "UTF8") != 0)
        throw PgError("the database cannot take UTF-8 text");
}

bool PgConnection::Broken() const
{
    return !conn_ || PQstatus(conn_) != CONNECTION_OK;
}

PgResult PgConnection::Exec(const std::string& sql, const std::vector<PgParam>& params)
{
    return Exec(sql, params, PgFormat::Text);
}

PgResult PgConnection::Exec(const std::string& sql, const std::vector<PgParam>& params, PgFormat results,
                            const std::vector<PgFormat>& paramFormats)
{
    if (Broken())
        Connect();
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    values.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const PgParam& p = params[i];
        // The pointers borrow from params, which outlives the call. A null pointer means NULL; an
        // empty string stays a value.
        values.push_back(p ? p->c_str() : nullptr);
        lengths.push_back(p ? static_cast<int>(p->size()) : 0);
        formats.push_back(i < paramFormats.size() ? static_cast<int>(paramFormats[i]) : 0);
    }
    const int count = static_cast<int>(params.size());
    // Statements without parameters, such as BEGIN, are not prepared. The others are found again
    // by their exact SQL text, so varying values belong in params, or each new text adds a
    // prepared statement.
    pg_result* raw =
        count == 0 ? PQexecParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, static_cast<int>(results))
                   : PQexecPrepared(conn_, Prepared(sql, count).c_str(), count, values.data(), lengths.data(),
                                    formats.data(), static_cast<int>(results));
    // Owned before the status is checked, so the result is freed when Fail throws but alive while
    // Fail reads it.
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    Fail(raw);
}

const std::string& PgConnection::Prepared(const std::string& sql, int params)
{
    const auto it = prepared_.find(sql);
    if (it != prepared_.end())
        return it->second;
    const std::string name = "s" + std::to_string(prepared_.size() + 1);
    PgResult made(PQprepare(conn_, name.c_str(), sql.c_str(), params, nullptr));
    if (PQresultStatus(made.Raw()) != PGRES_COMMAND_OK)
        Fail(made.Raw());
    return prepared_.emplace(sql, name).first->second;
}

PgResult PgConnection::ExecScript(const std::string& sql)
{
    if (Broken())
        Connect();
    pg_result* raw = PQexec(conn_, sql.c_str());
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    Fail(raw);
}

void PgConnection::Fail(pg_result* result)
{
    std::string message = PQerrorMessage(conn_);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    // Class 08 (connection exceptions) and 57P (the server shutting down or starting up): the
    // database is away, not the request at fault.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    // For example, 57P01 raises StoreUnavailable and 23505, a duplicate key, raises PgError.
    // Broken() also covers a loss that left no SQLSTATE.
    if (Broken() || code.starts_with("08") || code.starts_with("57P"))
        throw StoreUnavailable("the connection to the database was lost: " + message);
    throw PgError(message);
}

void PgConnection::CopyIn(const std::string& sql, std::string_view rows)
{
    if (Broken())
        Connect();
    {
        PgResult start(PQexec(conn_, sql.c_str()));
        if (PQresultStatus(start.Raw()) != PGRES_COPY_IN)
            Fail(start.Raw());
    }
    // Sent in pieces of a megabyte: libpq copies each into its buffer.
    constexpr size_t kPiece = 1 << 20;
    bool sent = true;
    // Pieces need not end at a row, as the server reads one stream: 2.5 MiB go as 1, 1 and 0.5
    // MiB.
    for (size_t at = 0; at < rows.size() && sent; at += kPiece) {
        const std::string_view piece = rows.substr(at, kPiece);
        sent = PQputCopyData(conn_, piece.data(), static_cast<int>(piece.size())) == 1;
    }
    // A text in place of nullptr makes the server fail the COPY, so that a partly sent set of rows
    // is not stored.
    if (PQputCopyEnd(conn_, sent ? nullptr : "the rows could not be sent") != 1)
        Fail(nullptr);
    // The COPY's own result, then none.
    std::optional<PgResult> failed;
    // The connection takes no new command until PQgetResult has returned null, so the loop goes on
    // after a failure and keeps the first failed result for its message.
    while (pg_result* raw = PQgetResult(conn_)) {
        PgResult result(raw);
        if (PQresultStatus(raw) != PGRES_COMMAND_OK && !failed)
            failed.emplace(std::move(result));
    }
    if (failed)
        Fail(failed->Raw());
    if (!sent)
        Fail(nullptr);
}

PgTransaction::PgTransaction(PgConnection& connection, const char* begin) : connection_(connection)
{
    connection_.Exec(begin);
}

PgTransaction::~PgTransaction()
{
    // Exec would open a new connection if this one is broken, only to roll back nothing there.
    if (done_ || connection_.Broken())
        return;
    try {
        connection_.Exec("ROLLBACK");
    } catch (const std::exception&) {
        // The connection is gone: the server has ended the transaction itself.
    }
}

void PgTransaction::Commit()
{
    connection_.Exec("COMMIT");
    done_ = true;
}

// A tab separates columns and a line feed ends a row, so neither may appear bare. Doubling the
// backslash also keeps a text of \N from being read as NULL.
void AppendCopyText(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// Each item is quoted, so commas, braces, an empty text and the word NULL stay plain text. No
// items give {}.
std::string PgTextArray(const std::vector<std::string>& items)
{
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

namespace {

void PutInt32(std::string& out, std::uint32_t value)
{
    // High byte first: 258 is written as 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The binary array header: one dimension of `count` items of type `oid`, no NULLs.
std::string ArrayHeader(std::uint32_t oid, size_t count)
{
    std::string out;
    // PostgreSQL writes an empty array with zero dimensions, so no count or lower bound follows
    // the item type.
    if (count == 0) {
        PutInt32(out, 0);
        PutInt32(out, 0);
        PutInt32(out, oid);
        return out;
    }
    PutInt32(out, 1);
    PutInt32(out, 0);
    PutInt32(out, oid);
    PutInt32(out, static_cast<std::uint32_t>(count));
    PutInt32(out, 1);
    return out;
}

constexpr std::uint32_t kInt8Oid = 20;
constexpr std::uint32_t kByteaOid = 17;

} // namespace

std::string PgBinaryInt64Array(const std::vector<std::int64_t>& numbers)
{
    std::string out = ArrayHeader(kInt8Oid, numbers.size());
    // Each item takes 12 bytes: a four-byte length, then the eight of the number.
    out.reserve(out.size() + numbers.size() * 12);
    for (std::int64_t n : numbers) {
        PutInt32(out, 8);
        const auto value = static_cast<std::uint64_t>(n);
        PutInt32(out, static_cast<std::uint32_t>(value >> 32));
        PutInt32(out, static_cast<std::uint32_t>(value));
    }
    return out;
}

std::string PgBinaryByteaArray(const std::vector<std::string_view>& items)
{
    std::string out = ArrayHeader(kByteaOid, items.size());
    size_t total = out.size();
    for (std::string_view item : items)
        total += 4 + item.size();
    out.reserve(total);
    for (std::string_view item : items) {
        PutInt32(out, static_cast<std::uint32_t>(item.size()));
        out.append(item);
    }
    return out;
}

std::string PgUrlForMessages(const std::string& url)
{
    // In a URL, u:pw@ becomes u:***@; one without a password has no match and comes back
    // unchanged.
    static const std::regex password(R"(^(postgres(?:ql)?://[^:/@?]*):[^@/?]*@)");
    return std::regex_replace(url, password, "$1:***@");
}
