#pragma once
// XDG folders of a test program's own that register no ed2k client, so that the download
// manager's agent falls back to aMule's link tool whatever the machine has installed. GIO reads
// the folders once per process: define one instance at namespace scope, before any test runs.
#include <QTemporaryDir>
#include <QtGlobal>

struct TNoRegisteredEd2kClient {
    TNoRegisteredEd2kClient()
    {
        qputenv("XDG_DATA_HOME", (folders.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_DATA_DIRS", (folders.path() + QStringLiteral("/system")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (folders.path() + QStringLiteral("/config")).toUtf8());
    }
    QTemporaryDir folders;
};
