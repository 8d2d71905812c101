#pragma once
// The light obscuring of request fields: the Base64 form of the text with its first and last
// n characters swapped, n being half its length but at most kObscureSwapCap. The maker's
// endpoints undo it with the same cap.
#include <QString>

inline constexpr int kObscureSwapCap = 20;

QString ObscureText(const QString& text);
// Swaps the ends of an obscured text back, giving the Base64 form again (the step is its own
// inverse).
QString SwapObscuredEnds(const QString& text);
