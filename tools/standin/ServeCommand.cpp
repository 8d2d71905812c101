#include "Commands.h"

#include "CatalogueStore.h"
#include "CommandLine.h"
#include "SearchMemory.h"
#include "ServiceNotify.h"
#include "StandinServer.h"

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

int ServeCommand(const QStringList& args)
{
    CommandLine line("serve");
    line.AddValue(QStringLiteral("listen"), QStringLiteral("ADDRESS"));
    for (const char* name : {"port", "threads", "max-results", "backlog", "connections-per-address", "request-timeout",
                             "login-threads", "row-cache"})
        line.AddValue(QString::fromLatin1(name), QStringLiteral("N"));
    line.AddFlag(QStringLiteral("log-requests"));
    if (!line.Parse(args, 1, 1))
        return line.HelpShown() ? 0 : 2;
    StandinOptions options;
    if (!line.Number(QStringLiteral("port"), 0, 65535, options.port)
        || !line.Number(QStringLiteral("threads"), 1, 256, options.threads)
        || !line.Number(QStringLiteral("max-results"), 1, kMaxResultsLimit, options.maxResults)
        || !line.Number(QStringLiteral("backlog"), 1, 65535, options.backlog)
        || !line.Number(QStringLiteral("connections-per-address"), 1, 100'000, options.connectionsPerAddress)
        || !line.Number(QStringLiteral("request-timeout"), 1, 3600, options.requestSeconds)
        || !line.Number(QStringLiteral("login-threads"), 1, 256, options.loginThreads)
        || !line.Number(QStringLiteral("row-cache"), 0, 1'000'000, options.rowCacheMb))
        return 2;
    if (line.IsSet(QStringLiteral("listen")))
        options.address = line.Value(QStringLiteral("listen")).toStdString();
    options.logRequests = line.IsSet(QStringLiteral("log-requests"));
    options.database = line.Database();
    const QStringList rest = line.Positional();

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
    KeepFreedMemoryForSearches();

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
            NotifyServiceManager("STOPPING=1");
            server.Stop();
        });
        const std::string over =
            options.database.empty() ? "" : " (database " + StoreAddress{folder, options.database}.Describe() + ")";
        const std::string host =
            options.address.find(':') != std::string::npos ? "[" + options.address + "]" : options.address;
        std::cout << "Serving " << folder.root.string() << over << " on http://" << host << ":" << port << "/ with "
                  << options.threads << " threads; search answers hold at most " << options.maxResults
                  << " resources. Stop with Ctrl+C or SIGTERM." << std::endl;
        NotifyServiceManager("READY=1\nSTATUS=Serving on " + host + ":" + std::to_string(port));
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
