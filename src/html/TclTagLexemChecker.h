#pragma once
// Spots comment openers and closers in the character stream, one character at a time.
#include <QString>
#include <QStringList>

#include <vector>

enum TclCheckLexemResult { clNone, clEnterTag, clLeaveTag };

class TclTagLexemChecker {
public:
    // Adds a pair: an opening lexem and the closing lexem that belongs to it.
    void AddLexem(const QString& ALexem, const QString& AEndLexem);
    // Advances every lexem by AKey. A completed closing lexem wins over a completed opening one;
    // CheckedLexem tells which pair completed.
    TclCheckLexemResult CheckLexems(QChar AKey);

    int CheckedLexem() const { return FCheckedLexem; }
    QStringList Lexems() const;
    QStringList EndLexems() const;
    // Length of the closing lexem of pair Index.
    qsizetype EndLexemLength(int Index) const { return FEndLexems[size_t(Index)].text.size(); }

private:
    // progress is the 1-based index of the next character to match. A mismatch starts over
    // without testing the character against the first one again, so "<<!--" opens nothing.
    struct Entry {
        QString text;
        qsizetype progress = 1;
        void Advance(char16_t key)
        {
            if (progress <= text.size() && key == text.utf16()[progress - 1])
                ++progress;
            else
                progress = 1;
        }
        bool Complete() const { return progress > text.size(); }
    };

    std::vector<Entry> FLexems;
    std::vector<Entry> FEndLexems;
    int FCheckedLexem = -1;
};
