/*
 * Collects one array element's values into a record. For each key the reader calls SelectField,
 * which leaves its choice in field_, and Assign then moves the value to the chosen place. The size
 * waits as raw text until Finish, which formats it once and gives the record away, so a builder
 * serves one element only.
 */
#include "search/SearchApiRecord.h"

#include "util/FileSize.h"

#include <QLatin1String>

namespace {

const QString kSizePrefix = QStringLiteral("文件大小：");

constexpr std::string_view kNameKey = "DIT_NAME";
constexpr std::string_view kSizeKey = "DIT_SIZE";
constexpr std::string_view kEd2kKey = "DIT_ED2K";

// The names are plain ASCII, so reading them as Latin-1 changes nothing and needs no converted
// copy.
bool SameKey(QStringView key, std::string_view name)
{
    return key == QLatin1String(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

TSearchApiRecordBuilder::TSearchApiRecordBuilder(const QString& keyWords) : record_(std::make_unique<TSearchObj>())
{
    record_->KeyWords = keyWords;
}

void TSearchApiRecordBuilder::SelectField(std::string_view utf8Key)
{
    field_ = utf8Key == kNameKey   ? Field::Name
             : utf8Key == kSizeKey ? Field::Size
             : utf8Key == kEd2kKey ? Field::Ed2k
                                   : Field::None;
}

void TSearchApiRecordBuilder::SelectField(QStringView key)
{
    field_ = SameKey(key, kNameKey)   ? Field::Name
             : SameKey(key, kSizeKey) ? Field::Size
             : SameKey(key, kEd2kKey) ? Field::Ed2k
                                      : Field::None;
}

void TSearchApiRecordBuilder::Assign(QString value)
{
    switch (field_) {
    case Field::Name:
        record_->Caption = std::move(value);
        break;
    case Field::Size:
        sizeValue_ = std::move(value);
        break;
    case Field::Ed2k:
        record_->eMuleAddr = std::move(value);
        break;
    case Field::None:
        break;
    }
    field_ = Field::None;
}

std::unique_ptr<TSearchObj> TSearchApiRecordBuilder::Finish()
{
    // Without a size key sizeValue_ is empty, and Size still starts with the prefix.
    record_->Size = kSizePrefix + FormatFileSize(sizeValue_);
    return std::move(record_);
}
