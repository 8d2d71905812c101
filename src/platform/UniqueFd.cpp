/*
 * Moves and closes a descriptor so that one object at a time owns it, with -1 meaning none.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& other) noexcept
{
    // Without this check a self-move would close the descriptor.
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

int TUniqueFd::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool TUniqueFd::Reset()
{
    if (fd_ < 0)
        return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
}
