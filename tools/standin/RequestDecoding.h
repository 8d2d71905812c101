#pragma once
// Reading what the client sends: raw form bodies (values exactly as sent, not form-decoded,
// since obscured values carry "+", "/" and "=" as they are), strict percent-decoding, and
// undoing the client's obscuring of a field. Every fault raises BadRequest with a message that
// says what was wrong.
#include <QString>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "name=value&name=value": each part splits at its first "=". A part without "=" or a name
// given twice is a fault.
std::map<std::string, std::string> SplitFormFields(std::string_view body);

// The value of a field, or a fault naming the missing field.
const std::string& RequiredField(const std::map<std::string, std::string>& fields, const std::string& name);

// A result page's number: decimal digits without a leading zero, from 1 to kMaxPage; anything
// else is a fault.
inline constexpr int kMaxPage = 1'000'000;
int PageNumber(std::string_view text);

// %XX with two hexadecimal digits becomes that byte; with plusIsSpace, "+" becomes a space.
// A "%" not followed by two hexadecimal digits is a fault.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// UTF-8 bytes to text; invalid UTF-8 is a fault.
QString DecodeUtf8(std::string_view bytes, const char* what);

// Undoes the client's obscuring: swaps the ends back (line breaks count as characters there),
// drops the CR LF line breaks, decodes the Base64 (which must be well formed) and reads the
// bytes in the client's code page (which must be valid in it). what names the field in faults.
QString Unobscure(std::string_view obscured, const char* what);
