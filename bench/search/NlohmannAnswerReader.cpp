// The general JSON reader the client used before simdjson: nlohmann-json's SAX parser.
#include "AnswerPeers.h"
#include "search/SearchApiRecord.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

// Builds the records while the parser walks the answer, without building a tree of the whole
// answer: element objects give records directly, and only a compound value under one of an
// element's keys is written back out as JSON text.
class AnswerReader : public nlohmann::json_sax<json> {
public:
    explicit AnswerReader(const QString& keyWords) : keyWords_(keyWords) { }

    bool null() override { return Scalar({}, "null"); }
    bool boolean(bool value) override { return Scalar(value ? "true" : "false", value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override
    {
        const std::string text = TextWanted() ? std::to_string(value) : std::string();
        return Scalar(text, text);
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        const std::string text = TextWanted() ? std::to_string(value) : std::string();
        return Scalar(text, text);
    }
    // The parser hands over the number exactly as it was written.
    bool number_float(number_float_t, const string_t& text) override { return Scalar(text, text); }
    bool string(string_t& value) override
    {
        if (capturing_)
            return CaptureItem(json(value).dump(-1, ' ', false, json::error_handler_t::replace));
        return Scalar(value, {});
    }
    bool binary(binary_t&) override { return true; } // JSON text has no binary values

    bool start_object(std::size_t) override { return StartContainer('{', true); }
    bool end_object() override { return EndContainer('}'); }
    bool start_array(std::size_t) override { return StartContainer('[', false); }
    bool end_array() override { return EndContainer(']'); }

    bool key(string_t& name) override
    {
        if (capturing_) {
            CaptureItem(json(name).dump(-1, ' ', false, json::error_handler_t::replace) + ':');
            captureAfterKey_ = true;
            return true;
        }
        if (depth_ == 2 && elementIsObject_)
            record_->SelectField(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        errorText_ = error.what();
        return false;
    }

    const std::string& ErrorText() const { return errorText_; }
    TSearchApiAnswer Take() { return std::move(answer_); }

private:
    // Whether the next value's text is read at all (most values of an answer are not).
    bool TextWanted() const { return capturing_ || (depth_ == 2 && elementIsObject_ && record_->FieldSelected()); }

    // A value that is not a container. plainText is its text as a field reads it, jsonText its
    // JSON form inside a captured compound value.
    bool Scalar(std::string_view plainText, std::string_view jsonText)
    {
        if (capturing_)
            return CaptureItem(std::string(jsonText));
        if (depth_ == 0)
            return true; // a bare value is the whole answer: no array
        if (depth_ == 1 && answer_.IsArray) {
            BeginElement(false);
            EndElement();
        } else if (depth_ == 2 && elementIsObject_) {
            Assign(plainText);
        }
        return true;
    }

    bool StartContainer(char open, bool isObject)
    {
        if (capturing_) {
            CaptureItem(std::string(1, open));
            captureFirst_.push_back(true);
            return true;
        }
        if (depth_ == 0) {
            answer_.IsArray = !isObject;
        } else if (depth_ == 1 && answer_.IsArray) {
            BeginElement(isObject);
        } else if (depth_ == 2 && elementIsObject_ && record_->FieldSelected()) {
            capturing_ = true;
            captureText_.assign(1, open);
            captureFirst_.assign(1, true);
            captureAfterKey_ = false;
            return true;
        }
        ++depth_;
        return true;
    }

    bool EndContainer(char close)
    {
        if (capturing_) {
            captureText_ += close;
            captureFirst_.pop_back();
            if (captureFirst_.empty()) {
                capturing_ = false;
                Assign(captureText_);
            }
            return true;
        }
        --depth_;
        if (depth_ == 1 && answer_.IsArray && elementOpen_)
            EndElement();
        return true;
    }

    bool CaptureItem(const std::string& text)
    {
        if (captureAfterKey_) {
            captureAfterKey_ = false;
        } else {
            if (!captureFirst_.back())
                captureText_ += ',';
            captureFirst_.back() = false;
        }
        captureText_ += text;
        return true;
    }

    void BeginElement(bool isObject)
    {
        record_.emplace(keyWords_);
        elementIsObject_ = isObject;
        elementOpen_ = true;
    }

    void EndElement()
    {
        answer_.Records.push_back(record_->Finish());
        record_.reset();
        elementIsObject_ = false;
        elementOpen_ = false;
    }

    void Assign(std::string_view text)
    {
        if (record_->FieldSelected())
            record_->Assign(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }

    const QString keyWords_;
    TSearchApiAnswer answer_;
    int depth_ = 0;                                 // open containers outside a capture
    std::optional<TSearchApiRecordBuilder> record_; // the element being read
    bool elementOpen_ = false;
    bool elementIsObject_ = false;
    bool capturing_ = false;
    std::string captureText_;
    std::vector<bool> captureFirst_; // per open container of the capture: no item written yet
    bool captureAfterKey_ = false;
    std::string errorText_;
};

} // namespace

TSearchApiAnswer ParseSearchApiAnswer(const QString& answer, const QString& keyWords)
{
    const QByteArray utf8 = answer.toUtf8();
    AnswerReader reader(keyWords);
    // Not strict: the parser stops after the first complete value and ignores what follows.
    const bool ok =
        json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &reader, json::input_format_t::json, false);
    if (!ok)
        throw ESearchAnswerError("Search API answer is not JSON: " + reader.ErrorText());
    return reader.Take();
}

TSearchApiAnswer ScanOrParseSearchApiAnswer(const QString& answer, const QString& keyWords)
{
    TSearchApiAnswer read;
    if (ScanFlatSearchApiAnswer(answer, keyWords, read))
        return read;
    return ParseSearchApiAnswer(answer, keyWords);
}
