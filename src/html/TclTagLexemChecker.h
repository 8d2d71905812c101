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
    // What CheckLexems does for a character that occurs in no lexem: every progress starts over.
    void ResetProgress()
    {
        FCheckedLexem = -1;
        for (Entry& e : FLexems)
            e.progress = 1;
        for (Entry& e : FEndLexems)
            e.progress = 1;
    }
    // Every character of every lexem, opening and closing.
    QString AllLexemCharacters() const;
    // An empty lexem completes on every character.
    bool HasEmptyLexem() const;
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

// Runs on every markup character of a page, so it is inline.
inline TclCheckLexemResult TclTagLexemChecker::CheckLexems(QChar AKey)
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
