// The HTTP layer: requests read in pieces, clients that send nothing or little never hold a
// worker, the limits on a client's connections and on its time, and kept-alive connections.
#include "HttpService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// A connection from a loopback address of its own choice; every read gives up after 30 s, so
// that a fault shows as a failure rather than a hang.
class Client {
public:
    // Binds the socket to the address in from before connecting, so the server counts the
    // connection under that address; the zero port lets the system pick a free one. A failed
    // connect doesn't stop the test here, it shows in Connected().
    Client(int port, const char* from = "127.0.0.1")
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{30, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    bool Connected() const { return connected_; }
    void Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a connection the server has closed into an error
            // return; without it SIGPIPE would end the whole test process. One call may take just
            // part of the bytes, hence the loop.
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }
    // Reads until the buffer holds count answers (by their Content-Length) or the server closes.
    std::string Answers(int count = 1)
    {
        for (;;) {
            // The count covers the connection from its start, since buffer_ is never emptied:
            // after one answer has been read, a second needs Answers(2). A close, an error or the
            // 30 s limit returns whatever has come so far.
            if (CountAnswers() >= count)
                return buffer_;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return buffer_;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // True when the server ends the connection without a byte (closing with unread bytes resets it).
    bool ClosedWithoutAnswer()
    {
        // Reads from the socket and not from buffer_, so after Answers it tells that nothing
        // follows what was already read. A read that times out sets another errno and gives false.
        char byte;
        const ssize_t n = ::recv(fd_, &byte, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

private:
    // Counts whole answers from the start of buffer_. With a header end found at 90 and a
    // Content-Length of 5, the next answer starts at 90 + 4 + 5 = 99, and this one counts once 99
    // bytes are there. The 16 is the length of "Content-Length: ", and stoul stops at the CR after
    // the digits.
    int CountAnswers() const
    {
        int count = 0;
        size_t at = 0;
        for (;;) {
            const size_t end = buffer_.find("\r\n\r\n", at);
            const size_t length = buffer_.find("Content-Length: ", at);
            // A length found past the header end belongs to a later answer. An interim "100
            // Continue" has no length, so counting stops there and Answers reads on until the
            // server closes; a request that expects it must therefore ask for "Connection: close".
            if (end == std::string::npos || length == std::string::npos || length > end)
                return count;
            const size_t next = end + 4 + std::stoul(buffer_.substr(length + 16));
            if (next > buffer_.size())
                return count;
            ++count;
            at = next;
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

// A service with one worker and an echo route: GET /echo/TEXT answers TEXT.
class RunningService {
public:
    explicit RunningService(HttpServiceOptions options = {}) : service_(options)
    {
        // The pool has to exist before the routes that name it, and both are set up before the
        // thread starts to serve. port_ is also written before that thread exists, so Port() needs
        // no lock.
        const int pool = service_.AddPool(1);
        service_.Route("GET", "/echo/(.*)", pool, [this](const HttpRequest& request, HttpAnswer& answer) {
            ++handled_;
            answer.body = request.matches[1];
            answer.contentType = "text/plain; charset=utf-8";
        });
        service_.Route("POST", "/length", pool, [](const HttpRequest& request, HttpAnswer& answer) {
            answer.body = std::to_string(request.body.size());
        });
        port_ = service_.Bind();
        thread_ = std::thread([this] { service_.Serve(); });
    }
    ~RunningService()
    {
        // Stop must come before join, which would otherwise wait for a Serve that goes on. Joining
        // here also keeps the members in place until Serve has returned, and a std::thread
        // destroyed unjoined would terminate the process.
        service_.Stop();
        thread_.join();
    }
    int Port() const { return port_; }
    int Handled() const { return handled_; }

private:
    HttpService service_;
    int port_ = 0;
    // Counted up in the echo handler while the test's own thread reads it, hence atomic. Requests
    // to /length don't count.
    std::atomic<int> handled_{0};
    std::thread thread_;
};

std::string Get(const std::string& path, const char* version = "HTTP/1.1")
{
    return "GET " + path + " " + version + "\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string Body(const std::string& answer)
{
    // Searching from the back gives the body of the last answer in the text, also when an interim
    // answer comes first. It holds for bodies without a blank line of their own.
    const size_t end = answer.rfind("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

} // namespace

TEST(RequestReader, ReadsRequestsInAnyPiecesAndTellsTheFaults)
{
    const struct {
        const char* what;
        std::string bytes;
        RequestReader::State state;
        int status; // of a fault
        const char* body;
    } cases[] = {
        {"plain GET", "GET /a?b=c HTTP/1.0\r\nHost: x\r\n\r\n", RequestReader::State::Complete, 0, ""},
        {"length body", "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", RequestReader::State::Complete, 0,
         "hello"},
        {"chunked body", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2;x=y\r\nlo\r\n0\r\n\r\n",
         RequestReader::State::Complete, 0, "hello"},
        {"body still coming", "POST /p HTTP/1.1\r\nContent-Length: 9\r\n\r\nhello", RequestReader::State::NeedMore, 0,
         ""},
        {"expects 100", "POST /p HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n",
         RequestReader::State::NeedsContinue, 0, ""},
        {"line end without CR", "GET / HTTP/1.0\n\n", RequestReader::State::Failed, 400, ""},
        {"unknown method", "FETCH / HTTP/1.0\r\n\r\n", RequestReader::State::Failed, 400, ""},
        {"unknown version", "GET / HTTP/2.0\r\n\r\n", RequestReader::State::Failed, 400, ""},
        {"four parts", "GET / HTTP/1.0 x\r\n\r\n", RequestReader::State::Failed, 400, ""},
        {"request line too long, before its end", "GET /" + std::string(9000, 'a'), RequestReader::State::Failed, 414,
         ""},
        {"header line too long", "GET / HTTP/1.0\r\nX: " + std::string(9000, 'a') + "\r\n\r\n",
         RequestReader::State::Failed, 400, ""},
        {"too many headers",
         "GET / HTTP/1.0\r\n" +
             [] {
                 std::string lines;
                 // Each line is 10 + 40 + 2 = 52 bytes, far below the 9000 of the line that is too
                 // long, so it's the 2000 lines together, 104,000 bytes, that bring the 431.
                 for (int i = 0; i < 2000; ++i)
                     lines += "X-Header: " + std::string(40, 'a') + "\r\n";
                 return lines;
             }(),
         RequestReader::State::Failed, 431, ""},
        {"length not a number", "POST /p HTTP/1.0\r\nContent-Length: -1\r\n\r\n", RequestReader::State::Failed, 400,
         ""},
        {"length over the limit", "POST /p HTTP/1.0\r\nContent-Length: 101\r\n\r\n", RequestReader::State::Failed, 413,
         ""},
        {"chunks over the limit", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n65\r\n",
         RequestReader::State::Failed, 413, ""},
        {"bad chunk size", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", RequestReader::State::Failed,
         400, ""},
    };
    for (const auto& c : cases) {
        // Whole, and one byte at a time: the same outcome.
        for (const bool bytewise : {false, true}) {
            // The limit of 100 bytes is what the oversize cases pass by one: a Content-Length of
            // 101, and a chunk size of 65, which is hexadecimal for 101.
            RequestReader reader(100);
            RequestReader::State state = RequestReader::State::NeedMore;
            if (bytewise) {
                for (const char byte : c.bytes) {
                    // The first state other than NeedMore is the outcome, and the remaining bytes
                    // aren't fed. The overlong request line thus has to fail without its line end
                    // ever coming.
                    state = reader.Feed(std::string_view(&byte, 1));
                    if (state != RequestReader::State::NeedMore)
                        break;
                }
            } else {
                state = reader.Feed(c.bytes);
            }
            EXPECT_EQ(state, c.state) << c.what << (bytewise ? " (bytewise)" : "");
            if (state == RequestReader::State::Failed) {
                EXPECT_EQ(reader.FailStatus(), c.status) << c.what;
            }
            if (state == RequestReader::State::Complete) {
                EXPECT_EQ(reader.Take().body, c.body) << c.what;
            }
        }
    }
}

TEST(RequestReader, KeepsTheBytesOfTheNextRequestAndDecodesThePath)
{
    RequestReader reader(100);
    // The second request lacks just its closing blank line. Take hands out the first one and
    // leaves the rest in the reader, so Started() is true and two more bytes complete it.
    ASSERT_EQ(reader.Feed("GET /d/%31.html#top HTTP/1.1\r\nConnection: close\r\n\r\nGET /next HTTP/1.1\r\n"),
              RequestReader::State::Complete);
    const HttpRequest first = reader.Take();
    EXPECT_EQ(first.path, "/d/1.html");
    // The target keeps the escape %31 as sent while the path has it decoded to 1; the fragment is
    // gone from both.
    EXPECT_EQ(first.target, "/d/%31.html");
    EXPECT_EQ(first.Header("connection"), "close");
    EXPECT_TRUE(reader.Started());
    EXPECT_EQ(reader.Feed("\r\n"), RequestReader::State::Complete);
    EXPECT_EQ(reader.Take().path, "/next");
}

TEST(HttpService, ClientsThatSendNothingOrLittleHoldNoWorker)
{
    RunningService service;
    // More idle and half-sent connections than there are workers (one) by far.
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<Client>(service.Port()));
        ASSERT_TRUE(idle.back()->Connected());
        // Odd connections stop in the middle of a header name and even ones send nothing, which
        // makes idle[1] below a half-sent one.
        if (i % 2)
            idle.back()->Send("GET /echo/slow HTTP/1.1\r\nHo");
    }
    // Comes from another address, so the forty connections above don't count towards its own
    // limit.
    Client normal(service.Port(), "127.0.0.2");
    normal.Send(Get("/echo/hello"));
    EXPECT_EQ(Body(normal.Answers()), "hello");
    // The half-sent ones are still served once they end their requests.
    idle[1]->Send("st: x\r\n\r\n");
    EXPECT_EQ(Body(idle[1]->Answers()), "slow");
}

TEST(HttpService, KeptAliveConnectionsAnswerPipelinedRequestsInOrderThenClose)
{
    RunningService service;
    Client client(service.Port());
    std::string requests;
    for (int i = 1; i <= 5; ++i)
        requests += Get("/echo/" + std::to_string(i));
    client.Send(requests);
    const std::string answers = client.Answers(5);
    size_t at = 0;
    for (int i = 1; i <= 5; ++i) {
        // Each search starts where the one before ended, so a body out of order is not found.
        at = answers.find("\r\n\r\n" + std::to_string(i), at);
        EXPECT_NE(at, std::string::npos) << i;
    }
    // The fifth is the last a connection serves.
    EXPECT_GT(answers.find("Connection: close"), answers.rfind("HTTP/1.1 200 OK"));
    // First and last match are the same, so the header occurs once; the check above places it
    // after the last status line, in the fifth answer.
    EXPECT_EQ(answers.find("Connection: close"), answers.rfind("Connection: close"));
    EXPECT_NE(answers.find("Keep-Alive: timeout=5, max=5"), std::string::npos);
    EXPECT_TRUE(client.ClosedWithoutAnswer());
    EXPECT_EQ(service.Handled(), 5);
}

TEST(HttpService, AnswersAFaultyOrOversizeRequestAndClosesAfterIt)
{
    RunningService service;
    const struct {
        std::string request;
        const char* start;
    } cases[] = {
        {"POST /length HTTP/1.1\r\nContent-Length: 200000\r\n\r\n" + std::string(200'000, 'x'),
         "HTTP/1.1 413 Payload Too Large\r\n"},
        {"\x01 garbage\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {Get("/nothing", "HTTP/1.0"), "HTTP/1.1 404 Not Found\r\n"},
        {"POST /length HTTP/1.1\r\nConnection: close\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"},
    };
    for (const auto& c : cases) {
        Client client(service.Port());
        client.Send(c.request);
        // Only the start of the answer is compared, so the interim answer and the final status
        // line can be checked in one string.
        const std::string answer = client.Answers();
        EXPECT_EQ(answer.substr(0, std::strlen(c.start)), c.start) << answer;
    }
}

TEST(HttpService, LimitsTheConnectionsOfOneAddressAndTheTimeOfARequest)
{
    HttpServiceOptions options;
    options.connectionsPerAddress = 3;
    options.requestSeconds = 1;
    options.keepAliveSeconds = 1;
    RunningService service(options);
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<Client>(service.Port(), "127.0.0.3"));
        held.back()->Send(Get("/echo/held"));
        // Waiting for each answer makes sure that the server has taken all three connections
        // before the fourth arrives. As HTTP/1.1 without "Connection: close" they stay open and
        // keep their places.
        EXPECT_EQ(Body(held.back()->Answers()), "held");
    }
    Client over(service.Port(), "127.0.0.3");
    over.Send(Get("/echo/over"));
    // The system may complete the connect before the server turns it away, so the refusal is
    // looked for as a close without a byte and not in Connected().
    EXPECT_TRUE(over.ClosedWithoutAnswer());
    Client other(service.Port(), "127.0.0.4");
    other.Send(Get("/echo/other"));
    EXPECT_EQ(Body(other.Answers()), "other");

    // Past their time: the kept-alive connections that idle, and a request that does not end.
    Client slow(service.Port(), "127.0.0.5");
    slow.Send("GET /echo/slow HTTP/1.1\r\n");
    // The blank line never comes, so requestSeconds ends the connection, without an error answer.
    EXPECT_TRUE(slow.ClosedWithoutAnswer());
    for (auto& client : held)
        EXPECT_TRUE(client->ClosedWithoutAnswer());
    // Their places are free again.
    Client again(service.Port(), "127.0.0.3");
    // Uses the address that was full before; it is served because the loop above has seen all
    // three held connections end.
    again.Send(Get("/echo/again"));
    EXPECT_EQ(Body(again.Answers()), "again");
}
