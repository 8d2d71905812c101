#include "PgConnection.h"

#include "CatalogueStore.h"

#include <libpq-fe.h>

#include <regex>

PgResult::PgResult(pg_result* result) : result_(result) {}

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
    return std::stoll(PQgetvalue(result_, row, column));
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
    // The defaults come first, so that the URL's own settings override them.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "quillfen-standin", url_.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_)
        throw StoreUnavailable("out of memory while connecting to the database");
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
    if (Broken())
        Connect();
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    pg_result* raw =
        PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr, nullptr, 0);
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    std::string message = PQerrorMessage(conn_);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    // Class 08 (connection exceptions) and 57P (the server shutting down or starting up): the
    // database is away, not the request at fault.
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    if (Broken() || code.starts_with("08") || code.starts_with("57P"))
        throw StoreUnavailable("the connection to the database was lost: " + message);
    throw PgError(message);
}

PgTransaction::PgTransaction(PgConnection& connection, const char* begin) : connection_(connection)
{
    connection_.Exec(begin);
}

PgTransaction::~PgTransaction()
{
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

std::string PgUrlForMessages(const std::string& url)
{
    static const std::regex password(R"(^(postgres(?:ql)?://[^:/@?]*):[^@/?]*@)");
    return std::regex_replace(url, password, "$1:***@");
}
