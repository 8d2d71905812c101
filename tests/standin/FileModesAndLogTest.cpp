// The data folder keeps the accounts' password hashes from other users, and the log keeps one
// line per event whatever a request path holds.
#include "StandinTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Gives the permission bits along with setuid, setgid and sticky; the mask drops the file type, so
// a directory of mode 0700 compares equal to 0700u. When stat fails, the test is marked failed and
// goes on with the zeroed status, which gives 0.
unsigned Mode(const std::filesystem::path& path)
{
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

QByteArray Get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

TEST(DataFolderModes, ANewFolderAndItsDatabaseAreTheOwnersAloneAndAnOpenOneIsWarnedOf)
{
    // A umask of 022 alone would leave a folder at 0755 and a file at 0644, so the modes below
    // can't come from a strict umask in the tester's shell. The umask belongs to the whole process
    // and is therefore put back at once.
    const mode_t umaskBefore = ::umask(022);
    TestDataFolder data{{{"流浪地球.mkv", 100}}};
    ::umask(umaskBefore);
    const DataFolder& folder = data.Folder();
    EXPECT_EQ(Mode(folder.root), 0700u);
    for (const std::filesystem::path& file : {folder.Database(), folder.IndexDatabase()}) {
        EXPECT_EQ(Mode(file), 0600u);
        const std::filesystem::path wal = file.string() + "-wal";
        if (std::filesystem::exists(wal)) {
            EXPECT_EQ(Mode(wal), 0600u);
        }
    }
    {
        RunningServer server{folder};
        EXPECT_TRUE(server.LogLines().empty());
    }
    // 0700 with read and execute added for group and others is 0755, the mode the log line must
    // name.
    std::filesystem::permissions(folder.root,
                                 std::filesystem::perms::group_read | std::filesystem::perms::others_read
                                     | std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    RunningServer server{folder};
    const auto lines = server.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(folder.root.string() + " is open to other users (mode 0755)"), std::string::npos)
        << lines[0];
}

TEST(StandinLog, ControlCharactersOfARequestPathAreEscapedSoThatItStaysOneLine)
{
    TestDataFolder data{{{"流浪地球.mkv", 100}}};
    RunningServer server{data.Folder()};
    // The last two characters of the literal are one backslash, which the log doubles.
    EXPECT_EQ(RawStatus(server, Get("/x%0a2027-01-01T00:00:00%20200%20GET%20/forged%0d%00cut\\")), 404);
    const auto lines = server.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "404 GET /x\\n2027-01-01T00:00:00 200 GET /forged\\r\\x00cut\\\\ from 127.0.0.1: 404 Not Found");
}
