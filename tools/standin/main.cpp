// quillfen-standin: the stand-in for the maker's servers, the forum and the resource site, so
// that the client runs end to end on one machine.
#include "Commands.h"

#include <BuildSettings.h>

#include <QString>

#include <cstring>
#include <iostream>

// The # operator quotes its argument without expanding it, so two steps are needed: QF_STR expands
// the macro it is given, and QF_STR2 then quotes the result. Used directly on QF_STANDIN_PORT,
// QF_STR2 would give that name instead of the port.
#define QF_STR2(x) #x
#define QF_STR(x) QF_STR2(x)

// clang-format off
const char* const kStandinUsage =
    "usage:\n"
    "  quillfen-standin init DIR [--resources N] [--database DB]\n"
    "      Creates the data folder DIR: the database DIR/standin.sqlite with a sample catalogue of\n"
    "      N resources (default 3000) and the update folder DIR/update/ with Client0.tw naming this\n"
    "      build's version. Refuses a folder that already holds a database.\n"
    "  quillfen-standin adduser DIR NAME [--database DB]\n"
    "      Adds the account NAME, or changes its password; the password is the first line of\n"
    "      standard input (asked for without echo on a terminal). Only an argon2id hash is stored.\n"
    "  quillfen-standin import DIR FILE... [--database DB]\n"
    "      Adds the resources of files of ed2k links to the catalogue of DIR: one link\n"
    "      ed2k://|file|NAME|SIZE|HASH|/ per line (percent-encoded names are decoded); blank lines and\n"
    "      lines starting with # are skipped; FILE - reads standard input. A resource with the hash\n"
    "      and size of one already there is skipped. Every bad line is reported as FILE:LINE: reason\n"
    "      and the other lines are added; each file is added in one transaction. Exit status 1 when\n"
    "      a line was bad or a file could not be read.\n"
    "  quillfen-standin serve DIR [--listen ADDRESS] [--port P] [--threads N] [--max-results M] [--log-requests]\n"
    "        [--database DB] [--backlog B] [--connections-per-address C] [--request-timeout S] [--login-threads L]\n"
    "        [--row-cache MB]\n"
    "      Serves on ADDRESS:P (default 127.0.0.1:" QF_STR(QF_STANDIN_PORT) ", the port the client is built for; 0 picks a\n"
    "      free port, which is printed; ADDRESS 0.0.0.0 or :: for every address of the machine). N worker\n"
    "      threads (default: one for each processor it may run on, at most 8). A search API answer\n"
    "      holds every match up to M resources (default 2000), best first: a name equal to the\n"
    "      keywords, then names that hold every keyword as a whole word, then the other matches;\n"
    "      shorter names first within each group. The result pages show the same, ten per page.\n"
    "      Stops on Ctrl+C or SIGTERM. The kernel queues up to B connections not yet accepted\n"
    "      (default 1024); one client address may hold C connections (default 64); a request must\n"
    "      arrive whole within S seconds of its first byte (default 10); a kept-alive connection\n"
    "      may wait 5 seconds for its next request. L threads of their own check the passwords of\n"
    "      logins (default 2).\n"
    "      Tells systemd when it is ready (Type=notify). The rows of search results, the index chunks\n"
    "      of searched terms and, on a PostgreSQL database, the terms looked up are kept for later\n"
    "      searches, up to MB megabytes in all: half each for rows and chunks, on PostgreSQL after a\n"
    "      sixteenth for the terms (default 256; 0 keeps none).\n"
    "  quillfen-standin --version\n"
    "--database DB: the catalogue, accounts and statistics are kept in DB instead of DIR/standin.sqlite:\n"
    "  a PostgreSQL database, postgresql://USER@HOST/DATABASE or postgresql://USER@/DATABASE?host=/SOCKET/DIR\n"
    "  (init creates its tables; several serve processes can share it), or another folder's standin.sqlite.\n"
    "  DIR still holds the update files. An empty DB is DIR/standin.sqlite.\n"
    "Endpoints: POST /Login, /Tongji, /QuillfenSearch; GET /s.php?w=...&order=0&page=N, /d/ID.html,\n"
    "/member.php?mod=tarnwickregister, /member.php?mod=logging&action=login, /Update/NAME (files of\n"
    "DIR/update/, 404 when missing). Bad requests get a 4xx answer and a line on standard error.\n";
// clang-format on

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const char* command = argc > 1 ? argv[1] : "";
    if (std::strcmp(command, "init") == 0)
        return InitCommand(args);
    if (std::strcmp(command, "adduser") == 0)
        return AddUserCommand(args, stdin);
    if (std::strcmp(command, "import") == 0)
        return ImportCommand(args);
    if (std::strcmp(command, "serve") == 0)
        return ServeCommand(args);
    if (std::strcmp(command, "--version") == 0) {
        std::cout << "quillfen-standin " << QF_VERSION_MAJOR << "." << QF_VERSION_MINOR << "." << QF_VERSION_PATCH
                  << "." << QF_VERSION_TWEAK << "\n";
        return 0;
    }
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 || std::strcmp(command, "help") == 0) {
        std::cout << kStandinUsage;
        return 0;
    }
    std::cerr << kStandinUsage;
    return 2;
}
