#include "search/SearchApiAnswer.h"
#include "search/SearchApiRecord.h"

#include <QByteArray>
#include <QStringEncoder>

#include <simdjson.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <locale.h>

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

// What a thread keeps from one answer to the next: the parser's buffers and the UTF-8 text. A
// search pass runs in a thread of its own, which frees them when it ends.
struct TReaderBuffers {
    od::parser parser;
    std::unique_ptr<char[]> utf8;
    size_t utf8Capacity = 0;
};

thread_local TReaderBuffers readerBuffers;

// Buffers larger than this are given back after the answer is read.
constexpr size_t kKeptBufferBytes = size_t(32) << 20;

// The answer as UTF-8 in the thread's buffer, followed by the padding simdjson may read past the
// end of its input. A lone surrogate becomes '?', as QString::toUtf8 writes it.
class PaddedUtf8 {
public:
    explicit PaddedUtf8(QStringView text)
    {
        const size_t needed = static_cast<size_t>(text.size()) * 3 + simdjson::SIMDJSON_PADDING;
        TReaderBuffers& buffers = readerBuffers;
        if (buffers.utf8Capacity < needed) {
            buffers.utf8.reset();
            buffers.utf8 = std::make_unique_for_overwrite<char[]>(needed);
            buffers.utf8Capacity = needed;
        }
        data_ = buffers.utf8.get();
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        size_ = static_cast<size_t>(encoder.appendToBuffer(data_, text) - data_);
        if (encoder.hasError()) {
            // A lone surrogate: the encoder writes U+FFFD for it, QString::toUtf8 the '?' that
            // answers have always been read with.
            const QByteArray utf8 = text.toUtf8();
            size_ = static_cast<size_t>(utf8.size());
            std::memcpy(data_, utf8.constData(), size_);
        }
        std::memset(data_ + size_, 0, simdjson::SIMDJSON_PADDING);
    }
    ~PaddedUtf8()
    {
        TReaderBuffers& buffers = readerBuffers;
        if (buffers.utf8Capacity > kKeptBufferBytes) {
            buffers.utf8.reset();
            buffers.utf8Capacity = 0;
        }
        if (buffers.parser.capacity() > kKeptBufferBytes)
            buffers.parser = od::parser();
    }
    PaddedUtf8(const PaddedUtf8&) = delete;
    PaddedUtf8& operator=(const PaddedUtf8&) = delete;

    const char* Data() const { return data_; }
    size_t Size() const { return size_; }
    // Bytes readable from Data() on: the text and the padding after it.
    size_t Capacity() const { return size_ + simdjson::SIMDJSON_PADDING; }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

std::string_view TrimmedToken(std::string_view token)
{
    while (!token.empty() && IsJsonSpace(token.back()))
        token.remove_suffix(1);
    return token;
}

// Where the JSON number starting at text[i] ends: after the longest start of the text that is
// one; std::string_view::npos when none starts there.
size_t NumberEnd(std::string_view text, size_t i)
{
    constexpr size_t none = std::string_view::npos;
    auto digits = [&text](size_t at) {
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return none;
    i = text[i] == '0' ? i + 1 : digits(i);
    if (i < text.size() && text[i] == '.') {
        const size_t end = digits(i + 1);
        if (end == i + 1)
            return none;
        i = end;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const size_t end = digits(i);
        if (end == i)
            return none;
        i = end;
    }
    return i;
}

// Whether token is a JSON number whose value a double holds, or rounds to zero in one. simdjson
// refuses some of these (an exponent of many digits); strtod in the C locale decides them.
bool IsFiniteJsonNumber(std::string_view token)
{
    if (NumberEnd(token, 0) != token.size())
        return false;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string text(token);
    return std::isfinite(strtod_l(text.c_str(), nullptr, cLocale));
}

// simdjson's verdict on a number (error: what reading it as a double gave), with strtod as the
// judge where simdjson refused it or may be wrong: with more than 19 digits, simdjson 3.0.1 can
// read a value beyond a double's range as a finite one (0.4999...9e311 as 1.8e239).
bool HoldsNumber(error_code error, std::string_view token)
{
    constexpr size_t kExactDigits = 19;
    if (error == SUCCESS && token.size() <= kExactDigits)
        return true;
    return IsFiniteJsonNumber(token);
}

// Where the first JSON value of text ends, if the text holds a complete one; std::string_view::npos
// when the value is cut off or does not start like one. Only finds the end: whether the value is
// valid JSON, simdjson checks when it reads text up to there.
size_t FirstValueEnd(std::string_view text)
{
    constexpr size_t none = std::string_view::npos;
    size_t i = 0;
    while (i < text.size() && IsJsonSpace(text[i]))
        ++i;
    if (i == text.size())
        return none;
    auto skipString = [&text](size_t at) -> size_t { // at: just after the opening quote
        for (; at < text.size(); ++at) {
            if (text[at] == '\\')
                ++at;
            else if (text[at] == '"')
                return at + 1;
        }
        return none;
    };
    const char first = text[i];
    if (first == '[' || first == '{') {
        int depth = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                i = skipString(i + 1);
                if (i == none)
                    return none;
                --i;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && --depth == 0) {
                return i + 1;
            }
        }
        return none;
    }
    if (first == '"')
        return skipString(i + 1);
    for (std::string_view word : {"true", "false", "null"}) {
        if (text.substr(i, word.size()) == word)
            return i + word.size();
    }
    // A number: the longest start of the text that is one, as a JSON reader that stops after
    // the first value reads it ("01" is 0, then other text).
    return NumberEnd(text, i);
}

// Escapes text as a JSON string, as the compact form of a nested value writes it.
void AppendJsonString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// A number's text as it was sent ("-0" as "0"), when it is valid JSON whose value a double holds
// or rounds to zero in one. An integer too long for 64 bits reads as its text all the same.
error_code NumberText(od::value& value, std::string_view& text)
{
    text = TrimmedToken(value.raw_json_token());
    // The parse also moves past the number; a number it refuses is skipped as one token.
    double number;
    if (!HoldsNumber(value.get_double().get(number), text))
        return simdjson::NUMBER_ERROR;
    if (text == "-0")
        text = "0";
    return SUCCESS;
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Walks the answer's first value with simdjson's On Demand parser. On Demand reads lazily and
// finds a fault only where it reads, so every value is read, also those no record needs: an
// answer is either read whole or refused whole.
class AnswerWalker {
public:
    explicit AnswerWalker(const QString& keyWords) : keyWords_(keyWords) { }

    error_code Walk(od::document& doc, TSearchApiAnswer& out)
    {
        od::json_type type;
        if (error_code error = doc.type().get(type))
            return error;
        switch (type) {
        case od::json_type::array: {
            out.IsArray = true;
            od::array elements;
            if (error_code error = doc.get_array().get(elements))
                return error;
            for (auto item : elements) {
                od::value element;
                if (error_code error = std::move(item).get(element))
                    return error;
                if (error_code error = Element(element, out))
                    return error;
            }
            return SUCCESS;
        }
        case od::json_type::object: {
            od::value value;
            if (error_code error = doc.get_value().get(value))
                return error;
            return Value(value, nullptr, 1);
        }
        case od::json_type::string: {
            std::string_view text;
            return doc.get_string().get(text);
        }
        case od::json_type::number: {
            std::string_view token;
            if (error_code error = doc.raw_json_token().get(token))
                return error;
            double number;
            const error_code error = doc.get_double().get(number);
            return HoldsNumber(error, TrimmedToken(token)) ? SUCCESS : (error ? error : simdjson::NUMBER_ERROR);
        }
        case od::json_type::boolean: {
            bool value;
            return doc.get_bool().get(value);
        }
        case od::json_type::null: {
            bool isNull = false;
            if (error_code error = doc.is_null().get(isNull))
                return error;
            return isNull ? SUCCESS : simdjson::N_ATOM_ERROR;
        }
        }
        return simdjson::TAPE_ERROR;
    }

private:
    error_code Element(od::value& element, TSearchApiAnswer& out)
    {
        if (out.Records.size() >= kMaxSearchAnswerRecords) {
            // Read through, as the whole value must be JSON, but kept no more.
            ++out.DroppedRecords;
            return Value(element, nullptr, 2);
        }
        TSearchApiRecordBuilder record(keyWords_);
        od::json_type type;
        if (error_code error = element.type().get(type))
            return error;
        if (type != od::json_type::object) {
            if (error_code error = Value(element, nullptr, 2))
                return error;
        } else {
            od::object fields;
            if (error_code error = element.get_object().get(fields))
                return error;
            for (auto item : fields) {
                od::field field;
                if (error_code error = std::move(item).get(field))
                    return error;
                std::string_view key;
                if (error_code error = field.unescaped_key().get(key))
                    return error;
                record.SelectField(key);
                if (!record.FieldSelected()) {
                    if (error_code error = Value(field.value(), nullptr, 3))
                        return error;
                    continue;
                }
                QString text;
                if (error_code error = FieldText(field.value(), text))
                    return error;
                record.Assign(std::move(text));
            }
        }
        out.Records.push_back(record.Finish());
        return SUCCESS;
    }

    // The text a field of a record reads from its value: a string's text, none for null, and the
    // compact JSON text of any other value.
    error_code FieldText(od::value& value, QString& text)
    {
        od::json_type type;
        if (error_code error = value.type().get(type))
            return error;
        if (type == od::json_type::string) {
            std::string_view string;
            if (error_code error = value.get_string().get(string))
                return error;
            text = FromUtf8(string);
            return SUCCESS;
        }
        if (type == od::json_type::number) {
            std::string_view number;
            if (error_code error = NumberText(value, number))
                return error;
            text = QString::fromLatin1(number.data(), static_cast<qsizetype>(number.size()));
            return SUCCESS;
        }
        json_.clear();
        if (error_code error = Value(value, &json_, 3))
            return error;
        text = type == od::json_type::null ? QString() : FromUtf8(json_);
        return SUCCESS;
    }

    // Reads value whole and, unless json is null, appends its compact JSON text to it: numbers as
    // they were sent (but "-0" as "0"), strings with the escapes that JSON needs and no others.
    error_code Value(od::value& value, std::string* json, int depth)
    {
        od::json_type type;
        if (error_code error = value.type().get(type))
            return error;
        switch (type) {
        case od::json_type::array:
        case od::json_type::object:
            if (depth > kMaxSearchAnswerDepth)
                return simdjson::DEPTH_ERROR;
            return type == od::json_type::array ? Array(value, json, depth) : Object(value, json, depth);
        case od::json_type::string: {
            std::string_view string;
            if (error_code error = value.get_string().get(string))
                return error;
            if (json)
                AppendJsonString(*json, string);
            return SUCCESS;
        }
        case od::json_type::number: {
            std::string_view number;
            if (error_code error = NumberText(value, number))
                return error;
            if (json)
                *json += number;
            return SUCCESS;
        }
        case od::json_type::boolean: {
            bool flag;
            if (error_code error = value.get_bool().get(flag))
                return error;
            if (json)
                *json += flag ? "true" : "false";
            return SUCCESS;
        }
        case od::json_type::null: {
            bool isNull = false;
            if (error_code error = value.is_null().get(isNull))
                return error;
            if (!isNull)
                return simdjson::N_ATOM_ERROR;
            if (json)
                *json += "null";
            return SUCCESS;
        }
        }
        return simdjson::TAPE_ERROR;
    }

    error_code Array(od::value& value, std::string* json, int depth)
    {
        od::array items;
        if (error_code error = value.get_array().get(items))
            return error;
        if (json)
            *json += '[';
        bool first = true;
        for (auto entry : items) {
            od::value item;
            if (error_code error = std::move(entry).get(item))
                return error;
            if (json && !first)
                *json += ',';
            first = false;
            if (error_code error = Value(item, json, depth + 1))
                return error;
        }
        if (json)
            *json += ']';
        return SUCCESS;
    }

    error_code Object(od::value& value, std::string* json, int depth)
    {
        od::object fields;
        if (error_code error = value.get_object().get(fields))
            return error;
        if (json)
            *json += '{';
        bool first = true;
        for (auto entry : fields) {
            od::field field;
            if (error_code error = std::move(entry).get(field))
                return error;
            std::string_view key;
            if (error_code error = field.unescaped_key().get(key))
                return error;
            if (json) {
                if (!first)
                    *json += ',';
                AppendJsonString(*json, key);
                *json += ':';
            }
            first = false;
            if (error_code error = Value(field.value(), json, depth + 1))
                return error;
        }
        if (json)
            *json += '}';
        return SUCCESS;
    }

    const QString& keyWords_;
    std::string json_; // the compact text of a nested value under a record's field
};

// Reads the answer's first value from utf8's text up to size.
error_code ReadFirstValue(const PaddedUtf8& utf8, size_t size, const QString& keyWords, TSearchApiAnswer& out)
{
    const char* const data = utf8.Data();
    const size_t capacity = utf8.Capacity();
    od::parser& parser = readerBuffers.parser;
    // Room for one level more than the walk enters, so that it refuses deeper values itself.
    if (parser.capacity() < size || parser.max_depth() != kMaxSearchAnswerDepth + 2) {
        if (error_code error = parser.allocate(size, kMaxSearchAnswerDepth + 2))
            return error;
    }
    od::document doc;
    if (error_code error = parser.iterate(data, size, capacity).get(doc))
        return error;
    TSearchApiAnswer answer;
    if (error_code error = AnswerWalker(keyWords).Walk(doc, answer))
        return error;
    out = std::move(answer);
    return SUCCESS;
}

[[noreturn]] void Refuse(error_code error)
{
    // The log line keeps the form it has always had, so that reading a log needs no new patterns.
    throw ESearchAnswerError(std::string("Search API answer is not JSON: [json.exception.parse_error.101] parse "
                                         "error: syntax error while parsing value - ")
                             + simdjson::error_message(error));
}

} // namespace

TSearchApiAnswer ReadSearchApiAnswer(const QString& answer, const QString& keyWords)
{
    // A byte order mark before the value is not part of it.
    QStringView text = answer;
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    const PaddedUtf8 utf8(text);
    TSearchApiAnswer read;
    // Nearly every answer is its value alone, which simdjson reads at once. simdjson checks the
    // whole of its input, though, so when text follows the value, only the value is read again
    // (also when that text is only white space: simdjson refuses some of it after a bare true,
    // false or null).
    error_code error = ReadFirstValue(utf8, utf8.Size(), keyWords, read);
    if (error == SUCCESS)
        return read;
    const std::string_view whole(utf8.Data(), utf8.Size());
    const size_t end = FirstValueEnd(whole);
    if (end == std::string_view::npos)
        Refuse(error);
    if (end == whole.size())
        Refuse(error); // the value was all there is: the first reading's fault stands
    error = ReadFirstValue(utf8, end, keyWords, read);
    if (error != SUCCESS)
        Refuse(error);
    return read;
}
