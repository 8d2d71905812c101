#pragma once
// Spots comment openers and closers in the character stream, one character at a time.
#include <QString>
#include <QStringList>

#include <array>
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
        if (FAllAtStart)
            return;
        for (Entry& e : FLexems)
            e.progress = 1;
        for (Entry& e : FEndLexems)
            e.progress = 1;
        FAllAtStart = true;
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
    // chars and size describe text, which the entry keeps.
    struct Entry {
        QString text;
        const char16_t* chars;
        qsizetype size;
        qsizetype progress = 1;
        explicit Entry(const QString& lexem)
            : text(lexem), chars(reinterpret_cast<const char16_t*>(text.constData())), size(text.size())
        {
        }
        // True when the lexem moved on.
        bool Advance(char16_t key)
        {
            if (progress <= size && key == chars[progress - 1]) {
                ++progress;
                return true;
            }
            progress = 1;
            return false;
        }
        bool Complete() const { return progress > size; }
    };

    std::vector<Entry> FLexems;
    std::vector<Entry> FEndLexems;
    int FCheckedLexem = -1;
    bool FAllAtStart = true; // every progress is 1
    // The first characters of the lexems; every character when a lexem is empty (it is always
    // complete).
    std::array<bool, 128> FStarts{};
    bool FStartsNonAscii = false;
};

// Runs on every markup character of a page, so it is inline.
inline TclCheckLexemResult TclTagLexemChecker::CheckLexems(QChar AKey)
{
    const char16_t key = AKey.unicode();
    // While no lexem is under way, a character that starts none leaves every progress at 1.
    if (FAllAtStart && !(key < 128 ? FStarts[key] : FStartsNonAscii)) {
        FCheckedLexem = -1;
        return clNone;
    }
    const size_t pairs = FLexems.size();
    Entry* const lexems = FLexems.data();
    Entry* const endLexems = FEndLexems.data();
    bool moved = false;
    int leave = -1;
    int enter = -1;
    for (size_t k = 0; k < pairs; ++k) {
        moved |= lexems[k].Advance(key);
        moved |= endLexems[k].Advance(key);
        if (leave < 0 && endLexems[k].Complete())
            leave = int(k);
        if (enter < 0 && lexems[k].Complete())
            enter = int(k);
    }
    FAllAtStart = !moved;
    FCheckedLexem = leave >= 0 ? leave : enter;
    return leave >= 0 ? clLeaveTag : enter >= 0 ? clEnterTag : clNone;
}
