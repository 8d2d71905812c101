// qftool search and qftool nextpages: a pass run as the main window runs it, printed one line per
// message received, then the paging state.
#include "support/RawHttpServer.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct Result {
    int exitCode;
    QStringList lines;
    QByteArray err; // shown when a check fails
};

Result RunTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QFTOOL_PATH), args);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // QProcess gives no valid exit code after a crash. With -1 in its place, a crashed tool can't
    // pass for one that returned the expected 0 or 1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, lines, p.readAllStandardError()};
}

const QByteArray kResultTable = "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
                                "cellpadding=\"0\" cellspacing=\"0\">";

} // namespace

TEST(SearchTool, SearchPrintsEachMessageThenTheState)
{
    RawHttpServer server([](const RawHttpRequest& request, RawHttpConnection& c) {
        if (request.target == "/api")
            c.Send(RawHttpServer::Answer(
                200,
                R"([{"DIT_NAME":"电影.mkv","DIT_SIZE":1073741824,"DIT_ED2K":"ed2k://|file|a|1|H|/"},{"DIT_NAME":"b"}])"));
        else
            c.Send(RawHttpServer::Answer(200, "ok"));
    });
    // The blanks around the keywords must be gone from the records, while the one between the two
    // words stays.
    const Result r = RunTool({"search", "  中文 abc ", "--stats", server.Url("/stats"), "--api", server.Url("/api")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The size 1073741824 is 1024 to the third power, hence "1.00 GB". The second record has
    // neither size nor link in the answer and must still be printed, with a size of 0 and an empty
    // eMuleAddr.
    EXPECT_EQ(
        r.lines,
        QStringList(
            {"2 2", "0 2",
             R"({"KeyWords":"中文 abc","Caption":"电影.mkv","SearchUrl":"","Referer":"","Size":"文件大小：1.00 GB ","eMuleAddr":"ed2k://|file|a|1|H|/"})",
             R"({"KeyWords":"中文 abc","Caption":"b","SearchUrl":"","Referer":"","Size":"文件大小：0 Byte(s) ","eMuleAddr":""})",
             "state total=2 maxpage=1 curpage=1 passcount=0 busy=0"}))
        << r.err.constData();
    // Exactly one request goes to each endpoint, the statistics one first. The count is asserted
    // because the next line indexes the list.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].target, "/stats");
}

TEST(SearchTool, SearchWithNothingFound)
{
    RawHttpServer server([](const RawHttpRequest&, RawHttpConnection& c) { c.Send(RawHttpServer::Answer(200, "[]")); });
    const Result r = RunTool({"search", "x", "--stats", server.Url("/s"), "--api", server.Url("/a")});
    EXPECT_EQ(r.lines, QStringList({"4", "state total=0 maxpage=0 curpage=1 passcount=0 busy=0"})) << r.err.constData();
}

TEST(SearchTool, NextPagesPrintsEachPageThenTheState)
{
    // The page number from the request goes into the link and the caption of the answer, so each
    // printed record shows which page was really asked for.
    RawHttpServer server([](const RawHttpRequest& request, RawHttpConnection& c) {
        const QString page =
            QRegularExpression(QStringLiteral("page=(\\d+)")).match(QString::fromLatin1(request.target)).captured(1);
        c.Send(RawHttpServer::Answer(200, "<html><body>" + kResultTable + "<tr><td><a href=\"/d/" + page.toLatin1()
                                              + "\">页 " + page.toUtf8()
                                              + "</a> 文件大小：700.52 MB</td></tr></table>"));
    });
    const QString site = server.Url(QString());
    const Result r = RunTool({"nextpages", "中文 abc", "--total", "120", "--maxpage", "12", "--curpage", "10",
                              "--passcount", "1", "--site", site});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // With 120 results and curpage 10, 100 results are already behind, which leaves the 20 of the
    // progress start. The expected pages still run to 13, one past the maxpage of 12, and curpage
    // ends there.
    QStringList expected{"2 20"};
    for (int page = 11; page <= 13; ++page) {
        // The encoded keywords contain %96 and %87, which arg() also reads as place markers. It
        // replaces the lowest number first, so the page lands in %1 and the encoding survives, as
        // long as arg() is called just once on this string.
        const QString url = site + QStringLiteral("/s.php?w=%E4%B8%AD%E6%96%87+abc&order=0&page=%1").arg(page);
        // The page must be filled in before the URL. Once the URL is in the text, a further arg()
        // call could replace part of its percent encoding.
        expected
            << "0 1"
            << QStringLiteral(
                   R"({"KeyWords":"中文 abc","Caption":"页 %1","SearchUrl":"/d/%1","Referer":"%2","Size":"文件大小：700.52 MB","eMuleAddr":""})")
                   .arg(page)
                   .arg(url);
    }
    expected << "1"
             << "state total=120 maxpage=12 curpage=13 passcount=2 busy=0";
    EXPECT_EQ(r.lines, expected) << r.err.constData();
}

TEST(SearchTool, UsageErrors)
{
    // In turn: no keywords, one argument too many, a total that is not a number, and missing
    // paging options. Each must end with exit code 1 and print nothing on standard output.
    for (const QStringList& args :
         {QStringList{"search"}, QStringList{"search", "a", "b"},
          QStringList{"nextpages", "a", "--total", "x", "--maxpage", "1", "--curpage", "1", "--passcount", "0"},
          QStringList{"nextpages", "a", "--total", "10"}}) {
        const Result r = RunTool(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.lines.isEmpty()) << args.join(' ').toStdString();
    }
}
