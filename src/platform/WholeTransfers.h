#pragma once

#include <cstddef>

// Reads and writes of a whole buffer on a file descriptor: a short transfer is continued and a
// call interrupted by a signal is repeated.

// False when the file ends or fails first.
bool ReadWhole(int fd, void* data, size_t size);
// False when a write fails or writes nothing; *written (if given) says how much got out anyway.
bool WriteWhole(int fd, const void* data, size_t size, size_t* written = nullptr);
