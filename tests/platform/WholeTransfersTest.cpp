/*
 * Checks that ReadWhole and WriteWhole carry on over partial transfers through a pipe, and what
 * they report when the full length cannot be reached.
 */
#include "platform/WholeTransfers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    void CloseWriteEnd()
    {
        close(fds[1]);
        // Keeps the destructor from closing the number again, when it might already belong to
        // another file.
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

} // namespace

TEST(WholeTransfers, ReadWholeGathersPiecesAndFailsAtAnEarlyEnd)
{
    Pipe pipe;
    // Each piece goes into the pipe only once the reader has taken the one before: the reader
    // gets them one by one.
    std::thread writer([&] {
        for (const char* piece : {"ab", "cde", "f", "ghij"}) {
            EXPECT_TRUE(WriteWhole(pipe.fds[1], piece, std::char_traits<char>::length(piece)));
            int unread = 1;
            // FIONREAD gives the number of bytes still in the pipe, so the loop ends when the
            // reader has emptied it, or when the call fails.
            while (ioctl(pipe.fds[0], FIONREAD, &unread) == 0 && unread > 0)
                std::this_thread::yield();
        }
        pipe.CloseWriteEnd();
    });
    char first[6] = {};
    // The pieces of 2, 3 and 1 bytes fill the six exactly, so one call has to read several times.
    EXPECT_TRUE(ReadWhole(pipe.fds[0], first, sizeof first));
    EXPECT_EQ(std::string(first, sizeof first), "abcdef");
    char rest[8] = {};
    EXPECT_FALSE(ReadWhole(pipe.fds[0], rest, sizeof rest)); // only "ghij" is left
    writer.join();
}

TEST(WholeTransfers, WriteWholeSaysHowMuchGotOutBeforeAFailure)
{
    Pipe pipe;
    // Without this, writing to the full pipe would wait forever, as nobody reads from it.
    ASSERT_EQ(fcntl(pipe.fds[1], F_SETFL, O_NONBLOCK), 0);
    const int capacity = fcntl(pipe.fds[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string bytes(static_cast<size_t>(capacity) + 1000, 'x');
    size_t written = 0;
    EXPECT_FALSE(WriteWhole(pipe.fds[1], bytes.data(), bytes.size(), &written)); // the pipe fills up
    EXPECT_EQ(written, static_cast<size_t>(capacity));

    // Starts at 99 to show that the count is set to 0 even when nothing could be written.
    size_t none = 99;
    EXPECT_FALSE(WriteWhole(-1, "a", 1, &none));
    EXPECT_EQ(none, 0u);
}
