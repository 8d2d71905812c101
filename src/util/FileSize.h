#pragma once
#include <QString>

// Display text of a byte count given as decimal text: "1.00 KB ", "1023 Byte(s) ", ... (every
// result ends with one space).
QString FormatFileSize(const QString& sizeText);
