#pragma once
// A property a fuzz target holds its input to: when it fails, the run stops at once, as on a
// crash, and libFuzzer keeps the input.
inline void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}
