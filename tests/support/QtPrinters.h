#pragma once
// How gtest prints the Qt values of a failed check: as text, not as the bytes of the object.
// Every test program's sources see this header (tests/CMakeLists.txt includes it in each), so
// EXPECT_EQ on two QStrings, a QStringList matcher or a test parameter holding one all show text.
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <ostream>

// "text" with C escapes for the characters that do not show (controls, \", \\, non-breaking and
// other unusual spaces, format characters and lone surrogates as \uXXXX); other characters as
// they are, in UTF-8.
void PrintQuotedText(QStringView text, std::ostream* os);

void PrintTo(const QString& value, std::ostream* os);
void PrintTo(QStringView value, std::ostream* os);
void PrintTo(QChar value, std::ostream* os);
void PrintTo(const QStringList& value, std::ostream* os);
// Printable ASCII as it is, other bytes as \xHH; bytes that are UTF-8 with other than ASCII in
// them are also shown as text.
void PrintTo(const QByteArray& value, std::ostream* os);
void PrintTo(const QPoint& value, std::ostream* os);
void PrintTo(const QRect& value, std::ostream* os);
void PrintTo(const QSize& value, std::ostream* os);
