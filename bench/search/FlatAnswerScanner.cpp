// The search API's answers nearly always have one form: an array of flat objects whose values
// are strings without escapes, integers, booleans or null. This scanner reads that form straight
// from the decoded text, without turning it back into UTF-8 for a general JSON parser, and
// declines everything else (escapes, nested values, fractions, anything malformed), which the
// general reader then reads. For every answer it accepts it gives exactly what the general reader
// gives.
#include "AnswerPeers.h"
#include "search/SearchApiRecord.h"

namespace {

// Integers up to 18 digits fit every integer type the general reader uses, so their text is
// the number as the general reader writes it back (except "-0", which it writes as "0").
constexpr int kMaxIntegerDigits = 18;

class FlatAnswerScanner {
public:
    FlatAnswerScanner(QStringView text, const QString& keyWords)
        : p_(text.utf16()), end_(text.utf16() + text.size()), keyWords_(keyWords)
    {
    }

    bool Scan(TSearchApiAnswer& out)
    {
        TSearchApiAnswer answer;
        answer.IsArray = true;
        SkipSpace();
        if (!Take(u'['))
            return false;
        SkipSpace();
        if (!Take(u']')) {
            for (;;) {
                TSearchApiRecordBuilder record(keyWords_);
                if (!ScanElement(record))
                    return false;
                answer.Records.push_back(record.Finish());
                SkipSpace();
                if (Take(u']'))
                    break;
                if (!Take(u','))
                    return false;
                SkipSpace();
            }
        }
        // Whatever follows the array is not read, as with the general reader.
        out = std::move(answer);
        return true;
    }

private:
    struct Value {
        QStringView text;
        bool isNull = false;
    };

    bool ScanElement(TSearchApiRecordBuilder& record)
    {
        if (!Take(u'{'))
            return false;
        SkipSpace();
        if (!Take(u'}')) {
            for (;;) {
                QStringView key;
                if (!ScanString(key))
                    return false;
                SkipSpace();
                if (!Take(u':'))
                    return false;
                SkipSpace();
                Value value;
                if (!ScanValue(value))
                    return false;
                record.SelectField(key);
                if (record.FieldSelected())
                    record.Assign(value.isNull ? QString() : value.text.toString());
                SkipSpace();
                if (Take(u'}'))
                    break;
                if (!Take(u','))
                    return false;
                SkipSpace();
            }
        }
        return true;
    }

    bool ScanValue(Value& value)
    {
        if (p_ == end_)
            return false;
        switch (*p_) {
        case u'"':
            return ScanString(value.text);
        case u'n':
            value.isNull = true;
            return ScanWord(u"null", value.text);
        case u't':
            return ScanWord(u"true", value.text);
        case u'f':
            return ScanWord(u"false", value.text);
        default:
            return ScanInteger(value.text);
        }
    }

    // A string without escapes and control characters, whose surrogates all come in pairs.
    bool ScanString(QStringView& text)
    {
        if (!Take(u'"'))
            return false;
        const char16_t* start = p_;
        for (; p_ != end_; ++p_) {
            const char16_t c = *p_;
            if (c == u'"') {
                text = QStringView(start, p_ - start);
                ++p_;
                return true;
            }
            if (c == u'\\' || c < 0x20)
                return false;
            if (QChar::isLowSurrogate(c))
                return false;
            if (QChar::isHighSurrogate(c)) {
                if (p_ + 1 == end_ || !QChar::isLowSurrogate(p_[1]))
                    return false;
                ++p_;
            }
        }
        return false;
    }

    bool ScanWord(QStringView word, QStringView& text)
    {
        if (end_ - p_ < word.size() || QStringView(p_, word.size()) != word)
            return false;
        text = QStringView(p_, word.size());
        p_ += word.size();
        return true;
    }

    bool ScanInteger(QStringView& text)
    {
        const char16_t* start = p_;
        const bool negative = Take(u'-');
        const char16_t* digits = p_;
        while (p_ != end_ && *p_ >= u'0' && *p_ <= u'9')
            ++p_;
        const qsizetype count = p_ - digits;
        if (count == 0 || count > kMaxIntegerDigits || (digits[0] == u'0' && (count > 1 || negative)))
            return false;
        if (p_ != end_ && (*p_ == u'.' || *p_ == u'e' || *p_ == u'E'))
            return false; // a fraction or an exponent
        text = QStringView(start, p_ - start);
        return true;
    }

    void SkipSpace()
    {
        while (p_ != end_ && (*p_ == u' ' || *p_ == u'\n' || *p_ == u'\r' || *p_ == u'\t'))
            ++p_;
    }

    bool Take(char16_t c)
    {
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }

    const char16_t* p_;
    const char16_t* const end_;
    const QString& keyWords_;
};

} // namespace

bool ScanFlatSearchApiAnswer(QStringView answer, const QString& keyWords, TSearchApiAnswer& out)
{
    return FlatAnswerScanner(answer, keyWords).Scan(out);
}
