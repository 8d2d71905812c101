#pragma once
#include <QString>
#include <QStringView>

#include <optional>

// Display text of a byte count given as decimal text: "1.00 KB ", "1023 Byte(s) ", ... (every
// result ends with one space).
QString FormatFileSize(const QString& sizeText);

// The byte count a size text stands for: the first number in it, with the unit after it (Byte,
// Bytes, Byte(s), B, KB, MB, GB, TB; ASCII case folded, 1 KB = 1024 bytes), as the tiles show
// sizes ("文件大小：1.50 GB ") and as result pages write them ("1,5 GB", "700MB"). A comma is taken
// as a decimal point. Empty when the text holds no number followed by a unit.
std::optional<double> SizeTextBytes(QStringView text);
