#include "html/TclTagLexemChecker.h"

void TclTagLexemChecker::AddLexem(const QString& ALexem, const QString& AEndLexem)
{
    FLexems.push_back(Entry{ALexem});
    FEndLexems.push_back(Entry{AEndLexem});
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
