#pragma once
// A real PostgreSQL server for the tests, in a temporary folder: initdb and pg_ctl of the
// installed PostgreSQL, reached through a unix socket in that folder only (no TCP port). When
// the tests run as root, the server runs as the unprivileged user nobody (PostgreSQL refuses
// root). A watcher process stops it and removes the folder when the test process ends, however
// it ends.
#include <string>

class TemporaryPostgres {
public:
    // The one server of this test process, started on first use. Throws std::runtime_error when
    // PostgreSQL is not installed or does not start.
    static TemporaryPostgres& Shared();

    // A new empty database; returns its postgresql:// URL.
    std::string NewDatabase();
    // Stops and starts the server (the databases are kept).
    void Stop();
    void Start();

    TemporaryPostgres(const TemporaryPostgres&) = delete;
    TemporaryPostgres& operator=(const TemporaryPostgres&) = delete;

private:
    TemporaryPostgres();
    ~TemporaryPostgres();
    // Runs a PostgreSQL program as the server's user; throws when it fails.
    void Run(const std::string& program, const std::string& arguments);
    std::string Url(const std::string& database) const;

    std::string binDir_;
    std::string dir_;
    int databases_ = 0;
};
