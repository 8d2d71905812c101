#pragma once
// HTTP/1.x requests as the stand-in server reads them, and its answers as bytes on the wire.
// RequestReader takes the bytes of a connection as they arrive and says when a whole request is
// there, so that nothing waits for a client: the event loop feeds it whatever a read gave.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct HttpRequest {
    std::string method;
    std::string target;  // as sent, without a fragment
    std::string path;    // the target's path, percent-decoded
    std::string version; // "HTTP/1.0" or "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;
    std::vector<std::string> matches; // the route pattern's groups, [0] the whole path

    // The first header of the name (letter case ignored), or empty.
    const std::string& Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    // A field of the query, "+" and %XX decoded; the first when given twice, else empty.
    std::string QueryValue(std::string_view name) const;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType; // empty: none, or "text/plain" when there is a body
    std::string body;
};

// The reason phrase of a status code.
const char* StatusText(int status);

// The bytes of an answer: status line, headers and, unless head, the body. closing puts
// "Connection: close" where a kept connection gets "Keep-Alive: timeout=T, max=M".
std::string AnswerBytes(const HttpAnswer& answer, bool head, bool closing, int keepAliveSeconds, int keepAliveRequests);

// %XX becomes its byte and, with plusIsSpace, "+" a space; a "%" without two hexadecimal digits
// stays as it is.
std::string LenientPercentDecode(std::string_view text, bool plusIsSpace);

class RequestReader {
public:
    enum class State {
        NeedMore,      // the request is not complete yet
        NeedsContinue, // headers complete, the client waits for "100 Continue" before the body
        Complete,      // Take() gives the request; bytes after it stay for the next one
        Failed,        // FailStatus() tells the answer; the connection cannot go on
    };

    static constexpr size_t kMaxRequestLine = 8192;
    static constexpr size_t kMaxHeaderLine = 8192;
    static constexpr size_t kMaxHeaderBytes = 64 * 1024;

    explicit RequestReader(size_t maxBodyBytes) : maxBody_(maxBodyBytes) { }

    // Adds bytes and reads as far as they go.
    State Feed(std::string_view bytes);
    // Reads what is buffered, without new bytes (after a Take, for a pipelined request).
    State Resume() { return Feed({}); }
    // After NeedsContinue: the interim answer went out, the body may come.
    void ContinueSent()
    {
        continueSent_ = true;
        state_ = State::NeedMore;
    }
    State CurrentState() const { return state_; }
    int FailStatus() const { return failStatus_; }
    // The request read so far (method and path may be empty on a fault of the request line).
    const HttpRequest& Request() const { return request_; }
    // True when bytes of a request have arrived since the last Take.
    bool Started() const { return started_; }
    // The complete request; the reader begins the next one with the bytes left over.
    HttpRequest Take();

private:
    enum class Part { RequestLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };
    State Fail(int status);
    // Moves what has arrived of the body or chunk bytes still to come into the body; true when
    // none are left to come.
    bool TakeRemaining();
    bool NextLine(std::string& line, size_t limit, int statusWhenLong, bool& failed);
    State ParseRequestLine(const std::string& line);
    State HeadersDone();

    size_t maxBody_;
    std::string buffer_;
    size_t at_ = 0; // read position in buffer_
    Part part_ = Part::RequestLine;
    State state_ = State::NeedMore;
    int failStatus_ = 0;
    bool started_ = false;
    bool continueSent_ = false;
    size_t headerBytes_ = 0;
    size_t remaining_ = 0; // body or chunk bytes still to come
    HttpRequest request_;
};
