#include "html/TclTagLexemChecker.h"

void TclTagLexemChecker::AddLexem(const QString& ALexem, const QString& AEndLexem)
{
    FLexems.push_back(Entry{ALexem});
    FEndLexems.push_back(Entry{AEndLexem});
}

TclCheckLexemResult TclTagLexemChecker::CheckLexems(QChar AKey)
{
    FCheckedLexem = -1;
    const char16_t key = AKey.unicode();
    for (size_t k = 0; k < FLexems.size(); ++k) {
        FLexems[k].Advance(key);
        FEndLexems[k].Advance(key);
    }
    for (size_t k = 0; k < FEndLexems.size(); ++k) {
        if (FEndLexems[k].Complete()) {
            FCheckedLexem = int(k);
            return clLeaveTag;
        }
    }
    for (size_t k = 0; k < FLexems.size(); ++k) {
        if (FLexems[k].Complete()) {
            FCheckedLexem = int(k);
            return clEnterTag;
        }
    }
    return clNone;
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
