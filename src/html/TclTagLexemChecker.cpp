/*
 * Registers pairs of opening and closing lexems and reports on the whole set. Both halves of a
 * pair share one index in two parallel vectors, and CheckedLexem returns that index, so the
 * vectors must grow together.
 */
#include "html/TclTagLexemChecker.h"

void TclTagLexemChecker::AddLexem(const QString& ALexem, const QString& AEndLexem)
{
    FLexems.emplace_back(ALexem);
    FEndLexems.emplace_back(AEndLexem);
    for (const QString& lexem : {ALexem, AEndLexem}) {
        if (lexem.isEmpty()) {
            FStarts.fill(true);
            FStartsNonAscii = true;
        } else if (lexem.front().unicode() >= 128) {
            FStartsNonAscii = true;
        } else {
            // After adding "<!--" with "-->", only "<" and "-" are marked, so an idle checker
            // passes over a letter without touching the entries.
            FStarts[lexem.front().unicode()] = true;
        }
    }
}

QStringList TclTagLexemChecker::Lexems() const
{
    QStringList list;
    for (const Entry& e : FLexems)
        list << e.text;
    return list;
}

QStringList TclTagLexemChecker::EndLexems() const
{
    QStringList list;
    for (const Entry& e : FEndLexems)
        list << e.text;
    return list;
}

QString TclTagLexemChecker::AllLexemCharacters() const
{
    QString all;
    for (const Entry& e : FLexems)
        all += e.text;
    for (const Entry& e : FEndLexems)
        all += e.text;
    return all;
}

bool TclTagLexemChecker::HasEmptyLexem() const
{
    for (const Entry& e : FLexems) {
        if (e.text.isEmpty())
            return true;
    }
    for (const Entry& e : FEndLexems) {
        if (e.text.isEmpty())
            return true;
    }
    return false;
}
