/*
 * Turns the bytes arriving on a connection into requests, and answers into bytes to send. Feed
 * appends to buffer_ and steps through part_: request line, headers, then a body of known length
 * or in chunks. It stops when bytes run out, the request fails, a go-ahead for the body is due, or
 * the request is complete. at_ marks how much of buffer_ is consumed. Take then hands the request
 * over and resets the reader but keeps the bytes behind it, which the next Feed parses, even one
 * given no bytes.
 */
#include "HttpMessage.h"

#include "util/AsciiText.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <strings.h>

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because the views need not end in a null, and strncasecmp is
    // given only one count.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool SpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && SpaceOrTab(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && SpaceOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

// The parts of text between separators, each trimmed of spaces and tabs; empty parts are left out.
std::vector<std::string_view> Parts(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t from = 0;
    while (from <= text.size()) {
        // Without a further separator the part runs to the end of text, and from then becomes size
        // + 1, which ends the loop. "a&&b" gives "a" and "b".
        const size_t to = std::min(text.find(separator, from), text.size());
        const std::string_view part = Trimmed(text.substr(from, to - from));
        if (!part.empty())
            parts.push_back(part);
        from = to + 1;
    }
    return parts;
}

bool AllDigits(std::string_view text)
{
    // Eighteen digits at most fit in 64 bits, so the conversion of an accepted Content-Length
    // cannot overflow.
    return !text.empty() && text.size() <= 18
           && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Header returns a reference, so its answer for a missing header has to be an object that outlives
// the call.
const std::string kNoHeader;

} // namespace

const std::string& HttpRequest::Header(std::string_view name) const
{
    // The first header of that name wins when a request repeats it.
    for (const auto& [key, value] : headers) {
        if (SameName(key, name))
            return value;
    }
    return kNoHeader;
}

bool HttpRequest::HasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return SameName(h.first, name); });
}

std::string HttpRequest::QueryValue(std::string_view name) const
{
    const size_t question = target.find('?');
    if (question == std::string::npos)
        return {};
    // The query is split while still encoded, so a %26 or %3D inside a value does not cut it. For
    // "/s?q=a+b&x", q gives "a b"; x gives an empty string, as does a name that is absent.
    for (std::string_view field : Parts(std::string_view(target).substr(question + 1), '&')) {
        const size_t equals = field.find('=');
        if (LenientPercentDecode(field.substr(0, equals), true) == name)
            return equals == std::string_view::npos ? std::string()
                                                    : LenientPercentDecode(field.substr(equals + 1), true);
    }
    return {};
}

const char* StatusText(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

std::string AnswerBytes(const HttpAnswer& answer, bool head, bool closing, int keepAliveSeconds, int keepAliveRequests)
{
    // The headers in the order of their names, letter case ignored.
    std::string bytes = "HTTP/1.1 " + std::to_string(answer.status) + " " + StatusText(answer.status) + "\r\n";
    if (head)
        bytes += "Accept-Ranges: bytes\r\n";
    if (closing)
        bytes += "Connection: close\r\n";
    // The length is that of the body even when head leaves the body out below.
    bytes += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    if (!answer.contentType.empty())
        bytes += "Content-Type: " + answer.contentType + "\r\n";
    else if (!answer.body.empty())
        bytes += "Content-Type: text/plain\r\n";
    if (!closing)
        bytes += "Keep-Alive: timeout=" + std::to_string(keepAliveSeconds)
                 + ", max=" + std::to_string(keepAliveRequests) + "\r\n";
    bytes += "\r\n";
    if (!head) {
        bytes.reserve(bytes.size() + answer.body.size());
        bytes += answer.body;
    }
    return bytes;
}

std::string LenientPercentDecode(std::string_view text, bool plusIsSpace)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape counts only with two hex digits behind it: "%41" becomes 4 * 16 + 1 = 65, "A",
        // while "100%" or "%zz" is copied as it stands. Output is not decoded again, so "%2541"
        // gives "%41".
        if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else if (plusIsSpace && c == '+') {
            decoded += ' ';
        } else {
            decoded += c;
        }
    }
    return decoded;
}

bool RequestReader::TakeRemaining()
{
    // With 10 bytes outstanding and 4 in the buffer, 4 are taken, 6 remain and the answer is
    // false; the next Feed goes on from there.
    const size_t take = std::min(remaining_, buffer_.size() - at_);
    request_.body.append(buffer_, at_, take);
    at_ += take;
    remaining_ -= take;
    return remaining_ == 0;
}

RequestReader::State RequestReader::Fail(int status)
{
    // The failure sticks: Feed only stores bytes from here on, until the state is reset.
    failStatus_ = status;
    state_ = State::Failed;
    return state_;
}

// The next line of the buffer with its line end, when a whole one is there. A longer line than
// limit fails with statusWhenLong, also before its end has come.
bool RequestReader::NextLine(std::string& line, size_t limit, int statusWhenLong, bool& failed)
{
    failed = false;
    const size_t end = buffer_.find('\n', at_);
    // While the line end is missing, the bytes received so far count as the length, so an endless
    // line cannot grow the buffer without bound. A line end counts towards limit too.
    const size_t length = end == std::string::npos ? buffer_.size() - at_ : end + 1 - at_;
    if (length > limit) {
        Fail(statusWhenLong);
        failed = true;
        return false;
    }
    if (end == std::string::npos)
        return false;
    line.assign(buffer_, at_, length);
    at_ = end + 1;
    return true;
}

RequestReader::State RequestReader::ParseRequestLine(const std::string& line)
{
    if (line.size() < 2 || line[line.size() - 2] != '\r')
        return Fail(400);
    // Parts drops empty pieces, so several spaces between the three fields are accepted.
    const std::vector<std::string_view> parts = Parts(std::string_view(line).substr(0, line.size() - 2), ' ');
    if (parts.size() != 3)
        return Fail(400);
    request_.method = parts[0];
    request_.target = parts[1];
    request_.version = parts[2];
    static const std::array<std::string_view, 10> kMethods = {"GET",     "HEAD",    "POST",  "PUT",   "DELETE",
                                                              "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
    if (std::find(kMethods.begin(), kMethods.end(), request_.method) == kMethods.end())
        return Fail(400);
    if (request_.version != "HTTP/1.1" && request_.version != "HTTP/1.0")
        return Fail(400);
    const size_t hash = request_.target.find('#');
    if (hash != std::string::npos)
        request_.target.erase(hash);
    const std::vector<std::string_view> pieces = Parts(request_.target, '?');
    if (pieces.size() > 2)
        return Fail(400);
    // The path is cut off before decoding, so that an encoded "?" (%3F) stays part of it, and "+"
    // is kept because it means a space only in a query. The target itself stays encoded for
    // QueryValue.
    request_.path = LenientPercentDecode(std::string_view(request_.target).substr(0, request_.target.find('?')), false);
    part_ = Part::Headers;
    // NeedMore tells Feed to carry on with its loop; state_ itself is not touched.
    return State::NeedMore;
}

RequestReader::State RequestReader::HeadersDone()
{
    const std::string& transfer = request_.Header("Transfer-Encoding");
    // Chunked coding takes precedence: a Content-Length beside it is not looked at.
    if (SameName(transfer, "chunked")) {
        part_ = Part::ChunkSize;
    } else if (request_.HasHeader("Content-Length")) {
        const std::string& length = request_.Header("Content-Length");
        if (!AllDigits(length))
            return Fail(400);
        remaining_ = static_cast<size_t>(std::strtoull(length.c_str(), nullptr, 10));
        // The announced length is refused before any of the body is read.
        if (remaining_ > maxBody_)
            return Fail(413);
        part_ = remaining_ > 0 ? Part::Body : Part::Done;
    } else {
        // Without a length or chunks a request has no body.
        part_ = Part::Done;
    }
    // part_ already names the body's first step, so reading can go on there after the pause. A
    // request without a body does not pause.
    if (part_ != Part::Done && !continueSent_ && request_.Header("Expect") == "100-continue") {
        state_ = State::NeedsContinue;
        return state_;
    }
    return State::NeedMore;
}

RequestReader::State RequestReader::Feed(std::string_view bytes)
{
    // Bytes that come in these states are kept unparsed; after Complete they belong to the next
    // request.
    if (state_ == State::Failed || state_ == State::Complete || state_ == State::NeedsContinue) {
        buffer_.append(bytes);
        return state_;
    }
    buffer_.append(bytes);
    if (buffer_.size() > at_)
        started_ = true;
    std::string line;
    bool failed = false;
    for (;;) {
        switch (part_) {
        case Part::RequestLine:
            if (!NextLine(line, kMaxRequestLine, 414, failed))
                return failed ? state_ : State::NeedMore;
            if (ParseRequestLine(line) == State::Failed)
                return state_;
            break;
        case Part::Headers:
            if (!NextLine(line, kMaxHeaderLine, 400, failed))
                return failed ? state_ : State::NeedMore;
            // Lines passed over count as well, and the trailer lines of a chunked body add to the
            // same total.
            headerBytes_ += line.size();
            if (headerBytes_ > kMaxHeaderBytes)
                return Fail(431);
            if (line.size() < 2 || line[line.size() - 2] != '\r')
                break; // a line without CR LF is passed over
            if (line.size() == 2) {
                // Anything but NeedMore means that the headers were refused or that the client
                // waits for a go-ahead; state_ holds which.
                if (HeadersDone() != State::NeedMore)
                    return state_;
                break;
            }
            if (const size_t colon = line.find(':'); colon != std::string::npos && colon > 0) {
                // The count leaves out the name, the colon and CR LF: "Host: a" with its line end
                // has 9 bytes and the colon at 4, so 9 - 3 - 4 = 2 bytes, " a", are trimmed to
                // "a". A header with an empty value is not stored, so HasHeader denies it.
                const std::string_view value =
                    Trimmed(std::string_view(line).substr(colon + 1, line.size() - 3 - colon));
                if (!value.empty())
                    request_.headers.emplace_back(line.substr(0, colon), std::string(value));
            }
            break;
        case Part::Body:
            if (!TakeRemaining())
                return State::NeedMore;
            part_ = Part::Done;
            break;
        case Part::ChunkSize: {
            if (!NextLine(line, kMaxHeaderLine, 400, failed))
                return failed ? state_ : State::NeedMore;
            // Chunk extensions after ";" are ignored: "1a;x=y" is a chunk of 26 bytes. The line
            // always holds its line feed, so the search finds an end.
            const std::string_view digits = Trimmed(std::string_view(line).substr(0, line.find_first_of(";\r\n")));
            if (digits.empty() || digits.size() > 8
                || !std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigitValue(c) >= 0; }))
                return Fail(400);
            remaining_ = std::strtoul(std::string(digits).c_str(), nullptr, 16);
            // The limit applies to the whole body, so the chunks already read are added before
            // this one is accepted.
            if (request_.body.size() + remaining_ > maxBody_)
                return Fail(413);
            // A chunk of size zero is the last one; trailer lines may follow it.
            part_ = remaining_ > 0 ? Part::ChunkData : Part::Trailer;
            break;
        }
        case Part::ChunkData:
            if (!TakeRemaining())
                return State::NeedMore;
            part_ = Part::ChunkEnd;
            break;
        case Part::ChunkEnd:
            // Only CR LF may follow the data, so a third byte without a line end already shows
            // that the chunk was longer than its stated size.
            if (!NextLine(line, 2, 400, failed))
                return failed ? state_ : State::NeedMore;
            if (line != "\r\n")
                return Fail(400);
            part_ = Part::ChunkSize;
            break;
        case Part::Trailer:
            if (!NextLine(line, kMaxHeaderLine, 400, failed))
                return failed ? state_ : State::NeedMore;
            // Trailer lines are read and dropped; they do not join the request's headers.
            headerBytes_ += line.size();
            if (headerBytes_ > kMaxHeaderBytes)
                return Fail(431);
            if (line == "\r\n" || line == "\n")
                part_ = Part::Done;
            break;
        case Part::Done:
            state_ = State::Complete;
            return state_;
        }
    }
}

HttpRequest RequestReader::Take()
{
    HttpRequest request = std::move(request_);
    // A moved-from request has unspecified contents, so a fresh one takes its place.
    request_ = HttpRequest();
    // Only consumed bytes go; what a client sent ahead moves to the front, and at_ has to return
    // to 0 with it.
    buffer_.erase(0, at_);
    at_ = 0;
    part_ = Part::RequestLine;
    state_ = State::NeedMore;
    // Bytes left over mean that the next request has already begun.
    started_ = !buffer_.empty();
    continueSent_ = false;
    headerBytes_ = 0;
    remaining_ = 0;
    return request;
}
