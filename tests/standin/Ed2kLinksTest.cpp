// Lines of ed2k link files: links as link files and lists write them, lines without a link, and
// bad lines with the reason.
#include "Ed2kLinks.h"

#include <gtest/gtest.h>

// Feeds single lines to ReadEd2kLine and checks which of three results comes back: a file with its
// name, size, hash and link, NoLink for blank and comment lines, or a string with the reason a
// line is bad. One table holds the lines of all three kinds, and the loop picks the checks from
// which columns are set.
TEST(Ed2kLinks, ReadsLinksAndTellsWhatIsWrongWithABadLine)
{
    // Capitals and small letters are mixed on purpose: the hash is expected back in the case it
    // was written in.
    const std::string hash = "0123456789ABCDEF0123456789abcdef";
    // A row with a reason is a bad line, whatever its other columns hold. Without a reason, a null
    // name means no link, and a name means a file.
    const struct {
        std::string line;
        const char* name; // nullptr: no link
        std::int64_t size;
        const char* reason; // for a bad line
    } cases[] = {
        {"ed2k://|file|流浪地球.mkv|3221225472|" + hash + "|/", "流浪地球.mkv", 3221225472, nullptr},
        {"  ed2k://|file|a b.avi|0|" + hash + "|/\r", "a b.avi", 0, nullptr},
        {"\xEF\xBB\xBF"
         "ed2k://|file|bom.avi|1|"
             + hash + "|/",
         "bom.avi", 1, nullptr},
        {"ED2K://|FILE|Upper.MP3|5|" + hash + "|/", "Upper.MP3", 5, nullptr},
        {"ed2k://|file|aich.avi|5|" + hash + "|h=ABCDEFGHIJKLMNOPQRSTUVWXYZ234567|/", "aich.avi", 5, nullptr},
        {"ed2k://|file|%E5%A4%A9%E7%A9%BA.mkv|5|" + hash + "|/", "天空.mkv", 5, nullptr},
        {"ed2k://|file|100%_done%ZZ.txt|5|" + hash + "|/", "100%_done%ZZ.txt", 5, nullptr},
        {"ed2k://|file|%FF%FE.txt|5|" + hash + "|/", "%FF%FE.txt", 5, nullptr}, // no UTF-8 when decoded
        {"", nullptr, 0, nullptr},
        {"   \t", nullptr, 0, nullptr},
        {"# ed2k://|file|commented.avi|5|" + hash + "|/", nullptr, 0, nullptr},
        {"http://example.com/file.avi", nullptr, 0, "not an ed2k file link"},
        {"ed2k://|server|1.2.3.4|4661|/", nullptr, 0, "not an ed2k file link"},
        {"ed2k://|file|name.avi|5|/", nullptr, 0, "not an ed2k file link"},
        {"ed2k://|file|name.avi|5|" + hash, nullptr, 0, "not an ed2k file link"},
        {"ed2k://|file|name.avi|5|" + hash + "|", nullptr, 0, "does not end with |/"},
        {"ed2k://|file||5|" + hash + "|/", nullptr, 0, "the name is empty"},
        {"ed2k://|file|name.avi|-5|" + hash + "|/", nullptr, 0, "the size"},
        {"ed2k://|file|name.avi|5x|" + hash + "|/", nullptr, 0, "the size"},
        {"ed2k://|file|name.avi|99999999999999999999|" + hash + "|/", nullptr, 0, "the size"},
        {"ed2k://|file|name.avi|5|0123456789ABCDEF|/", nullptr, 0, "the hash"},
        {"ed2k://|file|name.avi|5|0123456789ABCDEF0123456789ABCDEG|/", nullptr, 0, "the hash"},
        {"ed2k://|file|n\xFF.avi|5|" + hash + "|/", nullptr, 0, "not UTF-8"},
    };
    for (const auto& c : cases) {
        const Ed2kLine read = ReadEd2kLine(c.line);
        if (c.reason) {
            // get_if gives null when the result is of another kind, and the ASSERT then leaves the
            // test before the pointer is used.
            const auto* reason = std::get_if<std::string>(&read);
            ASSERT_TRUE(reason) << c.line;
            // The table holds just a part of each message, so the wording around it may change.
            EXPECT_NE(reason->find(c.reason), std::string::npos) << c.line << ": " << *reason;
        } else if (!c.name) {
            EXPECT_TRUE(std::holds_alternative<NoLink>(read)) << c.line;
        } else {
            const auto* file = std::get_if<Ed2kFile>(&read);
            ASSERT_TRUE(file) << c.line;
            // Percent-encoded names are decoded if that gives valid text: %E5%A4%A9%E7%A9%BA
            // becomes 天空, while 100%_done%ZZ stays as written.
            EXPECT_EQ(file->name, QString::fromUtf8(c.name)) << c.line;
            EXPECT_EQ(file->size, c.size) << c.line;
            EXPECT_EQ(file->hashHex, hash);
            // The byte order mark and the blanks before a link must be gone, but the case of the
            // scheme is kept.
            EXPECT_TRUE(file->link.starts_with("ed2k://") || file->link.starts_with("ED2K://")) << c.line;
            // The second row ends in a carriage return, which must not become part of the link.
            EXPECT_EQ(file->link.back(), '/') << c.line;
        }
    }
}
