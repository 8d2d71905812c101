/*
 * Encodes text as Base64, then exchanges equal pieces at its two ends.
 */
#include "util/Obscure.h"

#include "util/Base64.h"

QString SwapObscuredEnds(const QString& b)
{
    const qsizetype length = b.size();
    // Half the length keeps the ends from overlapping: "ABCDEFGH" has n = 4 and becomes
    // "EFGHABCD".
    const qsizetype n = qMin<qsizetype>(length / 2, kObscureSwapCap);
    return b.right(n) + b.mid(n, length - 2 * n) + b.left(n);
}

QString ObscureText(const QString& text)
{
    return SwapObscuredEnds(Base64EncodeText(text));
}
