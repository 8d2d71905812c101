#pragma once
// The text that names the running Windows version, "Windows XP  5.1 build 2600 Service Pack 3".
// The edition table is a pure function; on Linux the version query reports no Windows version.
#include <QByteArray>
#include <QString>

// The edition for a platform id and the version number formed from major and minor.
QString OSEditionText(int platformId, int major, int minor);
// "%d.%d build %d %s" with spaces and control characters removed at both ends.
QByteArray FormatOSBuildText(int major, int minor, int build, const QByteArray& servicePack);
// "Windows " + edition + two spaces + build text.
QString FormatOSVersionText(int platformId, int major, int minor, const QByteArray& buildText);

// The build text of the running system: empty, since there is no Windows version to query.
QByteArray GetOSBuildText();
// The OS version text of the running system. Linux reports no Windows version: the runtime's
// numbers read as the NT family at version 0.0, so the text is "Windows " and two spaces, and
// neither "Windows XP" nor "Windows 2003" is found in it.
QString GetOSVersionText();
