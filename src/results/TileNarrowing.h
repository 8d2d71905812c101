#pragma once
// What the user narrows the result list to, beside the category buttons: the words a tile's name
// must all contain (ASCII case folded, as the client folds everywhere), a range of sizes, and
// whether the duplicates of earlier results are left out.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The size ranges offered, in the order the list shows them.
enum class TSizeRange { Any, Below100MB, From100MBTo1GB, From1GBTo4GB, Above4GB };

class TTileNarrowing {
public:
    // The typed text, split at white space; empty text keeps every name.
    void SetWords(QStringView typed);
    void SetSizeRange(TSizeRange range) { range_ = range; }
    TSizeRange SizeRange() const { return range_; }
    void SetHideDuplicates(bool hide) { hideDuplicates_ = hide; }
    bool HidesDuplicates() const { return hideDuplicates_; }
    bool Active() const { return !words_.isEmpty() || range_ != TSizeRange::Any || hideDuplicates_; }

    // bytes: the tile's size, empty when its text names none; such a tile passes only while any
    // size is allowed. duplicate: the tile repeats an earlier result (TDuplicateLinks).
    bool Keeps(QStringView name, std::optional<double> bytes, bool duplicate = false) const;

private:
    QStringList words_;
    TSizeRange range_ = TSizeRange::Any;
    bool hideDuplicates_ = false;
};
