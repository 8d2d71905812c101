// Both search passes end to end against the project's stand-in server, run as qftool runs them.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList RunTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QFTOOL_PATH), args);
    // Closing the tool's standard input gives it end of file at once, so a read there can't hold
    // up the test.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Output that ends in a newline splits into one empty string too many: "a\nb\n" gives "a", "b"
    // and "". Only that last one is dropped; blank lines in between stay and would fail a
    // comparison.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The stand-in server over a fresh data folder of count sample resources, on a free port.
class Standin {
public:
    explicit Standin(int count)
    {
        QProcess init;
        init.start(QStringLiteral(STANDIN_PATH),
                   {"init", dir_.path() + "/data", "--resources", QString::number(count)});
        init.waitForFinished(120000);
        initOk_ = init.exitCode() == 0;
        serve_.start(QStringLiteral(STANDIN_PATH),
                     {"serve", dir_.path() + "/data", "--port", "0", "--max-results", "10000"});
        // The slash after the port must have arrived before this matches, so a port number cut off
        // between two reads is not taken as complete. It stays outside the captured group, which
        // lets Search() append paths that begin with a slash.
        const QRegularExpression serving(QStringLiteral("on (http://127\\.0\\.0\\.1:\\d+)/"));
        QByteArray out;
        // The line may come in pieces, so the output is collected and matched again after each
        // read. If the server ends or stays silent for 60 seconds, root_ stays empty and Running()
        // is false.
        while (serve_.waitForReadyRead(60000)) {
            out += serve_.readAllStandardOutput();
            const QRegularExpressionMatch m = serving.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                root_ = m.captured(1);
                break;
            }
        }
    }
    ~Standin()
    {
        // The server has to end before its data folder goes: dir_ is declared before serve_, so it
        // is removed last.
        serve_.terminate();
        serve_.waitForFinished(60000);
    }
    bool Running() const { return initOk_ && !root_.isEmpty(); }
    QString Root() const { return root_; }

    QStringList Search(const QString& keyWords) const
    {
        return RunTool({"search", keyWords, "--stats", root_ + "/Tongji", "--api", root_ + "/QuillfenSearch"});
    }

private:
    QTemporaryDir dir_;
    QProcess serve_;
    bool initOk_ = false;
    QString root_;
};

// The message lines of a run without the record lines.
QStringList MessageLines(const QStringList& lines)
{
    QStringList messages;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1Char('{')))
            messages << line;
    }
    return messages;
}

int RecordLines(const QStringList& lines)
{
    return static_cast<int>(lines.size() - MessageLines(lines).size());
}

} // namespace

TEST(SearchStandin, SevenResults)
{
    Standin standin(7);
    ASSERT_TRUE(standin.Running());
    // Every sample name has an extension, so "." matches the whole catalogue.
    const QStringList lines = standin.Search(QStringLiteral("."));
    EXPECT_EQ(MessageLines(lines), QStringList({"2 7", "0 7", "state total=7 maxpage=1 curpage=1 passcount=0 busy=0"}));
    EXPECT_EQ(RecordLines(lines), 7);
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('{'))) {
            EXPECT_TRUE(line.contains(QStringLiteral("\"eMuleAddr\":\"ed2k://|file|"))) << line.toStdString();
            EXPECT_TRUE(line.contains(QStringLiteral("\"Size\":\"文件大小："))) << line.toStdString();
        }
    }
}

TEST(SearchStandin, HundredFiftyResultsThenTheNextPages)
{
    Standin standin(150);
    ASSERT_TRUE(standin.Running());
    const QStringList lines = standin.Search(QStringLiteral("."));
    // The progress start says 100 although the single batch carries all 150 records. At ten
    // results a page, 150 results make maxpage 15.
    EXPECT_EQ(MessageLines(lines),
              QStringList({"2 100", "0 150", "state total=150 maxpage=15 curpage=1 passcount=0 busy=0"}));
    EXPECT_EQ(RecordLines(lines), 150);

    // The site's result pages for the same keywords: the next ten pages, ten results each.
    const QStringList pages = RunTool({"nextpages", ".", "--total", "150", "--maxpage", "15", "--curpage", "1",
                                       "--passcount", "0", "--site", standin.Root()});
    // Ten pages of ten give the progress start of 100. Curpage moves from 1 to 11, and the
    // finished pass raises passcount from 0 to 1.
    QStringList expected{"2 100"};
    for (int page = 2; page <= 11; ++page)
        expected << "0 10";
    expected << "1"
             << "state total=150 maxpage=15 curpage=11 passcount=1 busy=0";
    EXPECT_EQ(MessageLines(pages), expected);
    EXPECT_EQ(RecordLines(pages), 100);
    EXPECT_TRUE(pages.at(2).contains(QStringLiteral("\"Referer\":\"") + standin.Root()
                                     + QStringLiteral("/s.php?w=.&order=0&page=2\"")))
        << pages.at(2).toStdString();
}

TEST(SearchStandin, NoMatch)
{
    Standin standin(20);
    ASSERT_TRUE(standin.Running());
    // A search without a match sends the single message 4, with no progress start and no batch
    // before it. Maxpage is then 0, while curpage keeps its starting value of 1.
    EXPECT_EQ(standin.Search(QStringLiteral("没有这样的资源xyzzy")),
              QStringList({"4", "state total=0 maxpage=0 curpage=1 passcount=0 busy=0"}));
}
