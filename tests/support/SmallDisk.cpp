/*
 * Mounts a tmpfs with a size limit over a folder and, if that worked, detaches it again on
 * destruction.
 */
#include "support/SmallDisk.h"

#include <QFile>

#include <sys/mount.h>

SmallDisk::SmallDisk(const QString& folder, int kilobytes)
    : folder_(QFile::encodeName(folder)), options_("size=" + QByteArray::number(kilobytes) + "k")
{
    mounted_ = mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options_.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (mounted_)
        umount2(folder_.constData(), MNT_DETACH);
}

bool SmallDisk::MakeReadOnly(bool readOnly)
{
    // A remount sets flags and options anew, so the earlier ones are repeated beside MS_RDONLY.
    return mount("tmpfs", folder_.constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0),
                 options_.constData())
           == 0;
}
