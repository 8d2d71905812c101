// A server that takes every connection on 127.0.0.1 and never answers: the site a client waits on
// until it gives up. Usage: qf_silent_server PORT. It prints "listening" once it listens and
// "connection N" for every connection it takes, so that a test knows when a client waits on it;
// SIGTERM ends it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const int port = argc == 2 ? std::atoi(argv[1]) : 0;
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: qf_silent_server PORT\n");
        return 2;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 64) != 0) {
        std::perror("qf_silent_server");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    // The connections stay open, unread, until the process ends.
    std::vector<int> connections;
    for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        connections.push_back(connection);
        std::printf("connection %zu\n", connections.size());
        std::fflush(stdout);
    }
}
