#include "SearchMemory.h"

#include <malloc.h>

void KeepFreedMemoryForSearches()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}
