/*
 * Loops over read and write until the whole buffer is through, moving on by what each call
 * transferred; a size of 0 succeeds without a call.
 */
#include "platform/WholeTransfers.h"

#include <cerrno>
#include <unistd.h>

bool ReadWhole(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file; the bytes read so far stay in data, but their number is
        // not reported.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteWhole(int fd, const void* data, size_t size, size_t* written)
{
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    bool whole = true;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written)
        *written = done;
    return whole;
}
