#pragma once

#include <QByteArray>
#include <QString>

// A small file system of its own on a folder, standing for a full or read-only disk. Mounting
// needs the right to do so; where it is missing, Mounted() is false and the case is left out.
class SmallDisk {
public:
    SmallDisk(const QString& folder, int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    bool MakeReadOnly(bool readOnly);

private:
    QByteArray folder_;
    QByteArray options_;
    bool mounted_ = false;
};
