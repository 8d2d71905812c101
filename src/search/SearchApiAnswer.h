#pragma once
// Reading the search API's answer: a JSON array whose elements describe one resource each.
#include "settings/UnitTypeDefs.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

// The answer holds no complete JSON value (an empty answer, an HTML page, a cut-off array).
class ESearchAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSearchApiAnswer {
    bool IsArray = false; // the answer's JSON value is an array
    // One record per array element, in order; not yet in any shared list.
    std::vector<std::unique_ptr<TSearchObj>> Records;
    // Elements beyond the first kMaxSearchAnswerRecords give no record; they are counted here.
    size_t DroppedRecords = 0;
};

// Far above any real answer (the site's search gives at most 2000).
constexpr size_t kMaxSearchAnswerRecords = 20000;

// Reads the first complete JSON value of answer; text after it is ignored. Each element gives a
// record: Caption from "DIT_NAME", Size "文件大小：" + FormatFileSize("DIT_SIZE"), eMuleAddr from
// "DIT_ED2K", KeyWords = keyWords. A missing key, a null value and every key of an element that
// is not an object read as empty text; other values that are not strings read as their JSON
// text (a number as it was sent, "-0" as "0"; an object or array written compactly). Throws
// ESearchAnswerError when the answer is not JSON, and then gives no record at all: the whole
// first value is checked before anything is returned. Values nested deeper than
// kMaxSearchAnswerDepth levels are refused as not JSON.
TSearchApiAnswer ReadSearchApiAnswer(const QString& answer, const QString& keyWords);

constexpr int kMaxSearchAnswerDepth = 1024;
