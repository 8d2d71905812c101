#pragma once
// How a process that runs searches keeps the memory that they free.

// A search holds its rows, their names and its answer (hundreds of kilobytes to a few megabytes)
// only while it runs. With glibc's moving thresholds a thread's heap gives that memory back to
// the system at the end of nearly every search, once its free top passes twice the largest block
// freed so far, and takes it again page by page in the next one, a page fault for each 4 KB.
// Fixed thresholds keep each thread's memory, at most what its largest search took, for the next
// search; only blocks of 32 MB and more are mapped and unmapped on their own. Called once, before
// the searches start.
void KeepFreedMemoryForSearches();
