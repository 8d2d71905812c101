#pragma once
// The lock on the client's folder that keeps the updater and running clients apart. Every
// running client holds it shared for as long as it runs; the updater installs only while it
// holds it exclusively, so it never replaces the files of a running client, and a client that
// starts meanwhile waits until the installation is done. A lock on the folder itself needs no
// file of its own and no right to write there; it goes with the process, however it ends.
#include <QString>

#include <chrono>

class TClientFolderLock {
public:
    // Opens the folder; no lock is taken yet.
    explicit TClientFolderLock(const QString& appFolder);
    ~TClientFolderLock();
    TClientFolderLock(const TClientFolderLock&) = delete;
    TClientFolderLock& operator=(const TClientFolderLock&) = delete;

    bool Opened() const { return fd_ >= 0; }
    // The exclusive lock, at once or not at all: false while any other process holds the lock.
    bool TryExclusive();
    // The shared lock, waiting at most limit for an exclusive holder to let go. Held already
    // exclusively, the lock becomes shared without being let go.
    bool WaitShared(std::chrono::milliseconds limit);
    void Release();

private:
    int fd_ = -1;
};
