#pragma once
#include <QString>

// The four-part version ("1.0.4.2") of an executable of ours, or empty for a file without a
// version note or a file that cannot be read.
QString GetFileVersionText(const QString& fileName);
