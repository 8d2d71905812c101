// A search typed into the window, run by its real search threads against the stand-in server
// over the sample catalogue that init writes: every match becomes a tile, best matches first.
#include "RealSearchFixture.h"

#include "../standin/StandinTestSupport.h"

#include "NameTerms.h"
#include "Sqlite.h"

#include "support/TestHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

class StandinSearchTest : public RealSearchTest {
protected:
    QString ServerUrl(const QString& path) const override { return server.Url(path); }

    // The names of the catalogue that hold the word, found without the server.
    QStringList NamesHolding(const QString& word) const
    {
        SqliteDb db(sample.Folder().Database().string(), SqliteDb::Mode::ReadOnly);
        SqliteStatement all = db.Prepare("SELECT name FROM resources");
        QStringList names;
        while (all.Step()) {
            const QString name = QString::fromStdString(all.ColumnText(0));
            if (MatchWord(FoldedText(name), FoldedText(word)) != WordMatch::None)
                names << name;
        }
        return names;
    }

    const SampleDataFolder sample{3000};
    RunningServer server{sample.Folder()};
};

} // namespace

TEST_F(StandinSearchTest, TheShowsEveryMatchOfTheSampleCatalogueWholeWordsFirst)
{
    QStringList expected = NamesHolding(QStringLiteral("the"));
    ASSERT_EQ(expected.size(), 302); // more than the hundred that one answer used to hold

    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("the"));
    QTest::keyClick(Find("SearchEdit"), Qt::Key_Return);
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return form->RPartList().size() == 302 && Find("SearchButtonPanel")->isEnabled(); },
                           std::chrono::seconds(120)))
        << form->RPartList().size() << " " << infos.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Find<QLabel>("Lbl_SearchResult")->text(), QStringLiteral("共搜索到302个资源"));
    EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();

    QStringList shown;
    bool partSeen = false;
    for (TRPartLayoutGroup* tile : form->RPartList()) {
        shown << tile->RCaption();
        // "The ..." as a word before "...the..." inside words ("Feather", "Other").
        const bool whole =
            MatchWord(FoldedText(tile->RCaption()), FoldedText(QStringLiteral("the"))) == WordMatch::Whole;
        EXPECT_FALSE(whole && partSeen) << tile->RCaption().toStdString();
        partSeen |= !whole;
    }
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);

    // Every match is shown, so the wheel at the bottom of the list offers no further pages.
    QScrollBar* bar = List()->verticalScrollBar();
    for (int turns = 0; turns < 1000 && (turns == 0 || bar->value() < bar->maximum()); ++turns) {
        const QPointF at(100, 100);
        QWheelEvent wheel(at, List()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(List()->viewport(), &wheel);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(questions.isEmpty());
}
