#include "Commands.h"

#include "CatalogueStore.h"
#include "StandinServer.h"

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

namespace {

bool TakeNumber(QStringList& args, const QString& option, int low, int high, int& value)
{
    const qsizetype at = args.indexOf(option);
    if (at < 0)
        return true;
    bool ok = false;
    value = at + 1 < args.size() ? args[at + 1].toInt(&ok) : 0;
    if (!ok || value < low || value > high) {
        std::cerr << "quillfen-standin serve: " << option.toStdString() << " takes a number from " << low << " to "
                  << high << "\n";
        return false;
    }
    args.remove(at, 2);
    return true;
}

} // namespace

int ServeCommand(const QStringList& args)
{
    QStringList rest = args;
    StandinOptions options;
    if (!TakeNumber(rest, QStringLiteral("--port"), 0, 65535, options.port)
        || !TakeNumber(rest, QStringLiteral("--threads"), 1, 256, options.threads)
        || !TakeNumber(rest, QStringLiteral("--max-results"), 1, kMaxResultsLimit, options.maxResults)
        || !TakeNumber(rest, QStringLiteral("--backlog"), 1, 65535, options.backlog)
        || !TakeNumber(rest, QStringLiteral("--connections-per-address"), 1, 100'000, options.connectionsPerAddress)
        || !TakeNumber(rest, QStringLiteral("--request-timeout"), 1, 3600, options.requestSeconds)
        || !TakeNumber(rest, QStringLiteral("--login-threads"), 1, 256, options.loginThreads))
        return 2;
    options.logRequests = rest.removeAll(QStringLiteral("--log-requests")) > 0;
    if (!TakeDatabaseOption(rest, "serve", options.database))
        return 2;
    if (rest.size() != 1) {
        std::cerr << kStandinUsage;
        return 2;
    }

    // SIGINT and SIGTERM are taken by one waiting thread (every other thread blocks them), which
    // stops the server; requests under way are answered and the database is closed cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1); // wakes the waiter when serving ends by itself
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Every open connection takes a descriptor: as many as the system lets this process have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    const DataFolder folder{std::filesystem::absolute(rest.first().toStdString())};
    try {
        StandinServer server(folder, options);
        const int port = server.Bind();
        std::thread waiter([&server, &stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            if (signal != SIGUSR1)
                std::cerr << "quillfen-standin: stopping (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")"
                          << std::endl;
            server.Stop();
        });
        const std::string over =
            options.database.empty() ? "" : " (database " + StoreAddress{folder, options.database}.Describe() + ")";
        std::cout << "Serving " << folder.root.string() << over << " on http://127.0.0.1:" << port << "/ with "
                  << options.threads << " threads; search answers hold at most " << options.maxResults
                  << " resources. Stop with Ctrl+C or SIGTERM." << std::endl;
        server.Serve();
        pthread_kill(waiter.native_handle(), SIGUSR1);
        waiter.join();
        std::cout << "Stopped." << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "quillfen-standin serve: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
