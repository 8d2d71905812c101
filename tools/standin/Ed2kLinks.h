#pragma once
// Reading files of ed2k links, one per line, as link files and link lists hold them:
//   ed2k://|file|NAME|SIZE|HASH|/
// optionally with further fields before the closing "/" (such as "h=AICH|" or "p=PARTS|"). The
// name may be percent-encoded UTF-8 (%E5%A4%A9...); it is decoded when the result is valid
// UTF-8. Blank lines and lines starting with "#" hold no link.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

struct Ed2kFile {
    QString name;
    std::int64_t size = 0;
    std::string hashHex;
    std::string link; // the line as written, trimmed: what download clients are given
};

struct NoLink { };

// A link, nothing (a blank or comment line), or the reason why the line is bad.
using Ed2kLine = std::variant<Ed2kFile, NoLink, std::string>;

Ed2kLine ReadEd2kLine(std::string_view line);
