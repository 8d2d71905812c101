// Any bytes a client sends must be read as requests, or refused with a status, without a crash
// or undefined behaviour; and the requests read must not depend on how the bytes were cut into
// reads. The first byte gives the size of the pieces; the rest is what the connection carries.
#include "FuzzCheck.h"
#include "HttpMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::string> requests; // method, target and body of each request read
    int failStatus = 0;
    bool operator==(const Outcome&) const = default;
};

// Takes every request the reader holds; false once the connection cannot go on.
bool TakeAll(RequestReader& reader, RequestReader::State state, Outcome& outcome)
{
    for (;;) {
        if (state == RequestReader::State::NeedsContinue) {
            reader.ContinueSent();
            state = reader.Resume();
            continue;
        }
        if (state == RequestReader::State::Failed) {
            outcome.failStatus = reader.FailStatus();
            Check(outcome.failStatus >= 400 && outcome.failStatus < 600);
            return false;
        }
        if (state != RequestReader::State::Complete)
            return true;
        const HttpRequest request = reader.Take();
        outcome.requests.push_back(request.method + ' ' + request.target + '\n' + request.body);
        state = reader.Resume();
    }
}

Outcome Read(std::string_view bytes, size_t pieceSize)
{
    RequestReader reader(65536);
    Outcome outcome;
    for (size_t at = 0; at < bytes.size(); at += pieceSize) {
        if (!TakeAll(reader, reader.Feed(bytes.substr(at, pieceSize)), outcome))
            break;
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t pieceSize = data[0] % 64 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    Check(Read(bytes, pieceSize) == Read(bytes, bytes.size() + 1));
    return 0;
}
