// Reading one result page into records, and the size phrase of a result cell.
#include "HtmlTestSupport.h"

#include "search/ResultPage.h"
#include "settings/UnitGlobalVars.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const char kResultTable[] =
    "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" cellpadding=\"0\" "
    "cellspacing=\"0\">";

struct SizeCase {
    const char* html;
    int position;
    const char* size;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.html), os);
    *os << " from " << c.position;
}

class SizeCases : public ::testing::TestWithParam<SizeCase> { };

TEST_P(SizeCases, FirstSizePhraseOrTheWholePart)
{
    EXPECT_EQ(Utf8(ExtractSizeText(GetParam().position, QString::fromUtf8(GetParam().html))), GetParam().size)
        << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeCases,
    ::testing::Values(SizeCase{"<td>文件大小：700.52 MB</td>", 5, "文件大小：700.52 MB"},
                      SizeCase{"x文件大小：1,024.00 KB,x", 1, "文件大小：1,024.00 KB,x"},
                      SizeCase{"文件大小：123\tGB", 1, "文件大小：123\tGB"},
                      SizeCase{"文件大小：12 MB 文件大小：5 KB", 2, "文件大小：5 KB"},
                      // The part ends with the first "</table>" in any letter case, and includes it.
                      SizeCase{"<td>x</td></TABLE>文件大小：1 MB", 1, "<td>x</td></TABLE>"},
                      SizeCase{"<td>a</td></tr>", 5, "a</td></tr>"}, SizeCase{"abc", 4, ""}, SizeCase{"abc", 3, "c"},
                      // One ASCII white-space character, ASCII digits and letters only.
                      SizeCase{"文件大小：12\u00a0MB</table>", 1, "文件大小：12\u00a0MB</table>"},
                      SizeCase{"文件大小：１２ MB", 1, "文件大小：１２ MB"},
                      SizeCase{"文件大小：12  MB", 1, "文件大小：12  MB"},
                      SizeCase{"文件大小：1,2 MB", 1, "文件大小：1,2 MB"},
                      SizeCase{"文件大小：7 ÄB", 1, "文件大小：7 ÄB"}, SizeCase{"文件大小:7 MB", 1, "文件大小:7 MB"}),
    CaseName());

class ResultPage : public ::testing::Test {
protected:
    void TearDown() override { ClearSearchResultList(); }

    std::vector<TSearchObj*> Read(const QString& html)
    {
        batch_.reset(
            ReadResultPage(html, QStringLiteral("http://site/s.php?w=x&order=0&page=2"), QStringLiteral("中文 abc")));
        TSearchObjList::Locked records(*batch_);
        return *records;
    }

    std::unique_ptr<TSearchObjList> batch_;
};

TEST_F(ResultPage, EveryCellOfEveryResultTableGivesARecord)
{
    const QString html =
        QString::fromUtf8(kResultTable)
        + QStringLiteral("<tr><td><a href=\"/d/1.html\" target=_blank>Movie &amp; 1</a> 文件大小：700.52 MB</td>"
                         "<td><a href=/d/2>first</a><a href=/d/3>second</a>文件大小：1,024.00 KB</td></tr>\n"
                         "<tr><td>no link here</td></tr></table>"
                         "<table><tr><td><a href=/other>other</a>文件大小：1 GB</td></tr></table>");
    const std::vector<TSearchObj*> records = Read(html);
    ASSERT_EQ(records.size(), 3u);

    EXPECT_EQ(records[0]->Caption, QStringLiteral("Movie &amp; 1"));
    EXPECT_EQ(records[0]->SearchUrl, QStringLiteral("/d/1.html"));
    EXPECT_EQ(records[0]->Size, QStringLiteral("文件大小：700.52 MB"));
    EXPECT_EQ(records[0]->KeyWords, QStringLiteral("中文 abc"));
    EXPECT_EQ(records[0]->Referer, QStringLiteral("http://site/s.php?w=x&order=0&page=2"));
    EXPECT_EQ(records[0]->eMuleAddr, QString());

    // The last link of a cell wins.
    EXPECT_EQ(records[1]->Caption, QStringLiteral("second"));
    EXPECT_EQ(records[1]->SearchUrl, QStringLiteral("/d/3"));
    EXPECT_EQ(records[1]->Size, QStringLiteral("文件大小：1,024.00 KB"));

    // A cell without a link has only Referer and Size: the rest of its table.
    EXPECT_EQ(records[2]->Caption, QString());
    EXPECT_EQ(records[2]->KeyWords, QString());
    EXPECT_EQ(records[2]->Size, QStringLiteral("no link here</td></tr></table>"));
    EXPECT_FALSE(records[2]->Referer.isEmpty());

    // Each record went into SearchResultList first, in the same order.
    TSearchObjList::Locked all(*SearchResultList);
    EXPECT_EQ(*all, records);
}

TEST_F(ResultPage, TableSourceIsComparedAfterDeletingLineBreaksAndFoldingCase)
{
    QString source = QString::fromUtf8(kResultTable).toUpper();
    source.replace(QStringLiteral("\" CELLPADDING"), QStringLiteral("\" \r\n\tCELLPADDING"));
    const std::vector<TSearchObj*> records = Read(source + QStringLiteral("<tr><td><a href=x>n</a>"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->Caption, QStringLiteral("n"));
    EXPECT_EQ(records[0]->Size, QStringLiteral("<a href=x>n</a>"));
}

TEST_F(ResultPage, PagesWithoutAResultTableGiveAnEmptyBatch)
{
    EXPECT_TRUE(Read(QString()).empty());
    EXPECT_TRUE(Read(QStringLiteral("<table style=\"width:700px\"><tr><td>x</td></tr></table>")).empty());
    // A line break inside a word of the source joins the words and spoils the match.
    QString joined = QString::fromUtf8(kResultTable);
    joined.replace(QStringLiteral("\" cellpadding"), QStringLiteral("\"\ncellpadding"));
    EXPECT_TRUE(Read(joined + QStringLiteral("<tr><td>x</td></tr></table>")).empty());
    EXPECT_EQ(SearchResultList->Count(), 0u);
}

TEST_F(ResultPage, CellsOfANestedTableAndRowsAfterAnOpenElementFollowTheParser)
{
    // The unclosed <p> keeps the result table open: the row after it still belongs to it.
    const QString html = QString::fromUtf8(kResultTable)
                         + QStringLiteral("<tr><td><p>文件大小：3 MB</td></tr></table><tr><td><a href=y>late</a></td>");
    const std::vector<TSearchObj*> records = Read(html);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->Size, QStringLiteral("文件大小：3 MB"));
    EXPECT_EQ(records[1]->Caption, QStringLiteral("late"));
    EXPECT_EQ(records[1]->Size, QStringLiteral("<a href=y>late</a></td>"));
}

} // namespace
