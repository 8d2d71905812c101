#pragma once
// What both readers of a search API answer share: which keys of an element give a record's
// fields, and how the record is finished.
#include "settings/UnitTypeDefs.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <string_view>

// The record that one array element becomes, while the element is read.
class TSearchApiRecordBuilder {
public:
    explicit TSearchApiRecordBuilder(const QString& keyWords);

    // Picks the field that the key names: "DIT_NAME", "DIT_SIZE" or "DIT_ED2K"; any other key
    // picks none.
    void SelectField(std::string_view utf8Key);
    void SelectField(QStringView key);
    bool FieldSelected() const { return field_ != Field::None; }
    // Gives the picked field its value (a later duplicate of a key replaces the earlier value),
    // then picks none.
    void Assign(QString value);
    // The record, its Size text made from the "DIT_SIZE" value.
    std::unique_ptr<TSearchObj> Finish();

private:
    enum class Field { None, Name, Size, Ed2k };

    std::unique_ptr<TSearchObj> record_;
    QString sizeValue_;
    Field field_ = Field::None;
};
