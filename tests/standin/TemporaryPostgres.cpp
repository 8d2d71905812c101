#include "TemporaryPostgres.h"

#include "PgConnection.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <unistd.h>

extern char** environ;

namespace {

// The newest installed PostgreSQL's programs (Debian keeps them per major version).
std::string PostgresBinDir()
{
    const std::filesystem::path root = "/usr/lib/postgresql";
    std::string best;
    int bestVersion = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (!std::regex_match(name, std::regex("[0-9]+")) || !std::filesystem::exists(entry.path() / "bin" / "initdb")
            || !std::filesystem::exists(entry.path() / "bin" / "pg_ctl"))
            continue;
        if (std::stoi(name) > bestVersion) {
            bestVersion = std::stoi(name);
            best = (entry.path() / "bin").string();
        }
    }
    if (best.empty())
        throw std::runtime_error("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): "
                                 "install the Debian packages postgresql and libpq-dev (scripts/deps.sh)");
    return best;
}

// The prefix that runs a program as nobody when this process runs as root.
std::string AsServerUser()
{
    if (geteuid() != 0)
        return {};
    return "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
}

} // namespace

TemporaryPostgres& TemporaryPostgres::Shared()
{
    static TemporaryPostgres server;
    return server;
}

TemporaryPostgres::TemporaryPostgres() : binDir_(PostgresBinDir())
{
    char pattern[] = "/tmp/qf-pg.XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a temporary folder for PostgreSQL");
    dir_ = pattern;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + dir_ + " to the user nobody");
    }
    // The watcher: reads its standard input (a pipe that only this process holds open for
    // writing) until this process ends, then stops the server and removes the folder.
    // Both ends close on exec: the watcher gets the read end as its standard input (dup2 clears
    // the flag there), and no other program that this process starts holds the write end.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for the PostgreSQL watcher");
    const std::string script = "cat >/dev/null; " + AsServerUser() + binDir_ + "/pg_ctl -D " + dir_
                               + "/data -m immediate -w stop >/dev/null 2>&1; rm -rf " + dir_;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t watcher = 0;
    const int spawned = posix_spawn(&watcher, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[0]);
    if (spawned != 0)
        throw std::runtime_error("cannot start the PostgreSQL watcher");
    // The write end stays open until this process ends.

    Run("initdb", "-D " + dir_ + "/data -U standin --auth=trust -E UTF8 --locale=C.UTF-8 -N");
    Start();
}

TemporaryPostgres::~TemporaryPostgres()
{
    try {
        Run("pg_ctl", "-D " + dir_ + "/data -m immediate -w stop");
    } catch (const std::exception&) {
    }
}

void TemporaryPostgres::Run(const std::string& program, const std::string& arguments)
{
    const std::string command =
        AsServerUser() + binDir_ + "/" + program + " " + arguments + " >>" + dir_ + "/programs.log 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(program + " failed; see " + dir_ + "/programs.log");
}

void TemporaryPostgres::Start()
{
    // No TCP: the socket in the folder only. fsync off: the tests need no durability.
    Run("pg_ctl", "-D " + dir_ + "/data -l " + dir_ + "/server.log -w -o \"-k " + dir_
                      + " -c listen_addresses= -p 5432 -F\" start");
}

void TemporaryPostgres::Stop()
{
    Run("pg_ctl", "-D " + dir_ + "/data -m fast -w stop");
}

std::string TemporaryPostgres::Url(const std::string& database) const
{
    return "postgresql://standin@/" + database + "?host=" + dir_;
}

std::string TemporaryPostgres::NewDatabase()
{
    const std::string name = "test" + std::to_string(++databases_);
    PgConnection admin(Url("postgres"));
    admin.Exec("CREATE DATABASE " + name); // a name of this process's own making
    return Url(name);
}
