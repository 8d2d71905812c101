// Handing links to the download manager: a recording agent stands in for it, so every call and
// argument is checked; the tests of RealLinkTool run aMule's real link tool.
#include "MainFormFixture.h"

#include "platform/TThread.h"
#include "platform/UserMessages.h"
#include "results/Ed2kAgent.h"
#include "results/Panel.h"
#include "settings/UnitGlobalVars.h"
#include "support/NoRegisteredEd2kClient.h"
#include "support/RawHttpServer.h"
#include "support/TestHelpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// The real agent in the tests below falls back to aMule's link tool.
const TNoRegisteredEd2kClient gNoRegisteredClient;

// One call as the agent received it. The tests compare whole argument lists, so the values are
// kept by kind rather than in a field for each argument.
struct RecordedCall {
    QString method;
    QStringList texts; // AddTask's five texts, the link first
    // AddTask's three numbers in argument order, the two qint8 ones widened so that one vector
    // holds them. Empty for CommitTasks.
    std::vector<qint32> numbers;
};

// Outlives the agents that write to it: the window destroys its agent when a hand-off ends, and
// the test reads the counts and calls afterwards. Nothing is reset between hand-offs, so the
// numbers add up over a whole test.
struct Recorder {
    int created = 0;
    int released = 0;
    bool missing = false; // the download manager is not installed
    QString refused;      // AddTask refuses this link, as aMule's tool refuses a broken one
    std::vector<RecordedCall> calls;

    // The links in the order they were tried. A refused link is among them, because AddTask
    // records the call before it throws.
    std::vector<QString> AddedLinks() const
    {
        std::vector<QString> links;
        for (const RecordedCall& c : calls)
            if (c.method == QLatin1String("AddTask"))
                links.push_back(c.texts.at(0));
        return links;
    }
    int Commits() const
    {
        int n = 0;
        for (const RecordedCall& c : calls)
            n += c.method == QLatin1String("CommitTasks");
        return n;
    }
};

// Counts its own creation and destruction, so a test can tell that the window let the agent go
// again, also when a batch ended early or AddTask threw.
class TRecordingAgent : public TThunderAgent {
public:
    explicit TRecordingAgent(Recorder* r) : r_(r) { ++r_->created; }
    ~TRecordingAgent() override { ++r_->released; }
    void AddTask(const QString& link, const QString& text2, const QString& text3, const QString& text4,
                 const QString& text5, qint8 number6, qint32 number7, qint8 number8) override
    {
        // Recorded before the refusal below, so that the refused attempt shows up in the calls.
        r_->calls.push_back(
            {QStringLiteral("AddTask"), {link, text2, text3, text4, text5}, {number6, number7, number8}});
        // An empty refused link means that nothing is refused. Without the first check, an AddTask
        // with an empty link would match the default and throw.
        if (!r_->refused.isEmpty() && link == r_->refused)
            throw EEd2kAgentError(TEd2kFailure::LinkRefused, "refused", QStringLiteral("Invalid file-link"),
                                  Ed2kToolClientName());
    }
    void CommitTasks() override { r_->calls.push_back({QStringLiteral("CommitTasks"), {}, {}}); }

private:
    // Not owned. It points at the fixture's recorder, which is still there when TearDown destroys
    // the window.
    Recorder* r_;
};

class HandOffTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // Has to follow the base SetUp, which creates the form. The factory runs when the window
        // wants an agent, not here, so a test can set failure or missing at any time before the
        // click. If either throws, no agent exists and created stays as it was.
        form->SetThunderAgentFactory([this]() -> std::unique_ptr<TThunderAgent> {
            if (failure)
                failure();
            if (agent.missing)
                throw EThunderError("Invalid class string");
            return std::make_unique<TRecordingAgent>(&agent);
        });
    }

    // The click goes straight to the tile's panel, so the tile must have its widgets at that
    // moment, which holds only in or near the view.
    void ClickDownload(TRPartControl* tile) { QTest::mouseClick(tile->DownloadPanel(), Qt::LeftButton); }

    // The ASSERT leaves just this helper, not the calling test. It keeps the argument comparison
    // from running on a CommitTasks record, whose lists are empty.
    void ExpectAddTaskArguments(const RecordedCall& call, const QString& link)
    {
        ASSERT_EQ(call.method, QStringLiteral("AddTask"));
        // The link goes first and the other four texts must be empty. QString compares null and
        // empty as equal, so either passes.
        EXPECT_EQ(call.texts, (QStringList{link, QString(), QString(), QString(), QString()}));
        EXPECT_EQ(call.numbers, (std::vector<qint32>{-1, 0, -1}));
    }

    QString BottomBar() const { return Find<QLabel>("lbl_HandOffStatus")->text(); }

    Recorder agent;
    std::function<void()> failure; // raises the creation's error, when set
};

// The window with its own agent, aMule's link tool, and a HOME of its own.
class RealLinkToolTest : public MainFormTest {
protected:
    // HOME changes after the window has been made. The tests below therefore count on the home
    // folder being looked up at the hand-off, not when the window starts.
    void SetUp() override
    {
        MainFormTest::SetUp();
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
    }
    // HOME is process-wide, so it is put back before the next test can see the temporary folder.
    void TearDown() override
    {
        qputenv("HOME", oldHome_);
        MainFormTest::TearDown();
    }
    void ClickDownload(TRPartControl* tile) { QTest::mouseClick(tile->DownloadPanel(), Qt::LeftButton); }

    // New for each test and without a .aMule folder. A test that wants aMule to look as if it had
    // been run creates that folder itself.
    QTemporaryDir home;

private:
    QByteArray oldHome_;
};

// The first line of the box for every failed hand-off tested here. An error of the ed2k agent adds
// its cause after a line break; other errors show this line alone.
const QString kNotInstalled = QStringLiteral("您本机上尚未安装迅雷软件！");

} // namespace

TEST_F(HandOffTest, HundredTickedTilesGoOverInOneCommit)
{
    // Ten more tiles than are ticked, with the ticks on 5 to 104. A hand-off that took the first
    // hundred tiles instead of the ticked ones would fail the comparison with Tile(i + 5).
    DeliverNumbered(110, QStringLiteral("avi"), true);
    for (std::size_t i = 5; i < 105; ++i)
        Tile(i)->SetRChecked(true);
    QTest::mouseClick(Find("Image7"), Qt::LeftButton);

    // A hundred AddTask calls and one CommitTasks. This is an ASSERT because the loop below
    // indexes the calls.
    ASSERT_EQ(agent.calls.size(), 101u);
    for (std::size_t i = 0; i < 100; ++i)
        ExpectAddTaskArguments(agent.calls[i], Tile(i + 5)->EMuleAddr());
    EXPECT_EQ(agent.calls.back().method, QStringLiteral("CommitTasks"));
    EXPECT_EQ(agent.created, 1);
    EXPECT_EQ(agent.released, 1);
    EXPECT_FALSE(Shown(Find("lbl_MaxLimitHint")));
    EXPECT_TRUE(infos.isEmpty());
    EXPECT_FALSE(form->IsCheckedOverLimit());
}

TEST_F(HandOffTest, HundredAndOneTickedShowTheHintAndHandNothingOver)
{
    // One more than the limit of 100, the smallest number that is refused.
    DeliverNumbered(101, QStringLiteral("avi"), true);
    for (std::size_t i = 0; i < 101; ++i)
        Tile(i)->SetRChecked(true);
    EXPECT_TRUE(form->IsCheckedOverLimit());
    form->Image7Click();
    EXPECT_TRUE(Shown(Find("lbl_MaxLimitHint")));
    // Sized to its whole text when it shows.
    EXPECT_EQ(Find("lbl_MaxLimitHint")->size(), Find("lbl_MaxLimitHint")->sizeHint());
    EXPECT_EQ(agent.created, 0);

    // The next hand-off hides the hint again.
    Tile(0)->SetRChecked(false);
    // With one tick gone exactly 100 remain, which is allowed again.
    form->Image7Click();
    EXPECT_FALSE(Shown(Find("lbl_MaxLimitHint")));
    EXPECT_EQ(agent.Commits(), 1);
}

TEST_F(HandOffTest, NothingTickedCreatesNothingAndSaysSo)
{
    DeliverNumbered(5, QStringLiteral("avi"), true);
    QTest::mouseClick(Find("Image7"), Qt::LeftButton);
    // The agent is not even created, so a user without a download manager gets the request to tick
    // something and not the box about the missing software.
    EXPECT_EQ(agent.created, 0);
    EXPECT_TRUE(agent.calls.empty());
    EXPECT_EQ(infos, QStringList{QStringLiteral("请先勾选要下载的资源！")});
}

TEST_F(HandOffTest, TheBottomBarCountsTicksAndTellsWhatWentOver)
{
    DeliverNumbered(110, QStringLiteral("avi"), true);
    EXPECT_EQ(BottomBar(), QString());
    for (std::size_t i = 0; i < 3; ++i)
        QTest::mouseClick(Tile(i)->CheckBox(), Qt::LeftButton);
    // The ticks here come from clicks on the boxes and those below from SetRChecked; both must
    // reach the same count.
    EXPECT_EQ(BottomBar(), QStringLiteral("已勾选3个资源"));

    // Over the limit the bar says by how much; the batch refuses.
    for (std::size_t i = 3; i < 107; ++i)
        Tile(i)->SetRChecked(true);
    // 3 clicked and 104 set by the loop (3 to 106) make 107, which is 7 over the limit of 100.
    EXPECT_EQ(BottomBar(), QStringLiteral("已勾选107个资源，超出上限7个"));
    QTest::mouseClick(Find("Image7"), Qt::LeftButton);
    EXPECT_TRUE(Shown(Find("lbl_MaxLimitHint")));
    // The refused batch neither unticks anything nor replaces the count with a hand-over message.
    EXPECT_EQ(BottomBar(), QStringLiteral("已勾选107个资源，超出上限7个"));

    for (std::size_t i = 0; i < 7; ++i)
        QTest::mouseClick(Tile(i)->CheckBox(), Qt::LeftButton);
    // Tiles 0 to 6 are unticked, so 7 to 106 stay ticked: exactly 100.
    EXPECT_EQ(BottomBar(), QStringLiteral("已勾选100个资源"));
    QTest::mouseClick(Find("Image7"), Qt::LeftButton);
    EXPECT_EQ(agent.AddedLinks().size(), 100u);
    // The hand-over message takes the place of the count, but the ticks remain, as the count of
    // 101 further down shows.
    EXPECT_EQ(BottomBar(), QStringLiteral("已将100个资源交给迅雷下载"));

    // Tile 0 is not ticked at this point: its own button works without a tick and reports one
    // resource, whatever else is ticked.
    ClickDownload(Tile(0));
    EXPECT_EQ(BottomBar(), QStringLiteral("已将1个资源交给迅雷下载"));

    // A failed hand-off claims nothing; unticking everything empties the bar, and so does a search.
    QTest::mouseClick(Tile(0)->CheckBox(), Qt::LeftButton);
    agent.missing = true;
    ClickDownload(Tile(1));
    // The 100 ticks left from the batch and the new one on tile 0. The failed click on tile 1
    // leaves this text standing.
    EXPECT_EQ(BottomBar(), QStringLiteral("已勾选101个资源，超出上限1个"));
    QTest::mouseClick(Find("Image6"), Qt::LeftButton);
    EXPECT_EQ(BottomBar(), QString());
    // Puts a text in the bar again, so that finding it empty after the search means something.
    Tile(5)->SetRChecked(true);
    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("x"));
    form->SearchButtonPanelClick();
    EXPECT_EQ(BottomBar(), QString());
    // The search above started no real thread, since the fixture only records it. The new list is
    // delivered by hand.
    DeliverNumbered(2, QStringLiteral("avi"), true);
    QTest::mouseClick(Tile(1)->CheckBox(), Qt::LeftButton);
    EXPECT_EQ(BottomBar(), QStringLiteral("已勾选1个资源")) << "the count starts again with the new list";
}

TEST_F(HandOffTest, TheErrorBoxNamesTheCauseAndTheClientTried)
{
    // One way for the agent's creation to fail, and the line the box must add for it.
    struct Case {
        std::function<void()> raise;
        const char* secondLine; // none for a failure that is not the ed2k agent's
    };
    const QString tool = Ed2kToolClientName();
    const Case cases[] = {
        {[] { throw EEd2kAgentError(TEd2kFailure::NoClient, "x"); },
         "本机没有登记处理ed2k链接的下载软件（如aMule），也未找到aMule的ed2k链接工具（软件包amule-utils）。"},
        {[&] { throw EEd2kAgentError(TEd2kFailure::NoConfiguration, "x", QStringLiteral("/home/u/.aMule"), tool); },
         "aMule (ed2k)：aMule尚未运行过（没有配置文件夹/home/u/.aMule），请先启动一次aMule。"},
        {[&] { throw EEd2kAgentError(TEd2kFailure::LinkRefused, "x", QStringLiteral("Invalid file-link"), tool); },
         "aMule (ed2k)拒绝了下载链接：Invalid file-link"},
        {[&] { throw EEd2kAgentError(TEd2kFailure::ToolFailed, "x", QString(), tool); }, "aMule (ed2k)没有正常运行。"},
        {[] {
             throw EEd2kAgentError(TEd2kFailure::ClientFailed, "x", QStringLiteral("No such file"),
                                   QStringLiteral("eMule Client"));
         },
         "无法启动下载软件eMule Client：No such file"},
        {[] { throw EThunderError("Invalid class string"); }, nullptr},
    };
    DeliverNumbered(1, QStringLiteral("avi"), true);
    for (const Case& c : cases) {
        // Emptied for each case, so that the comparison below also proves that exactly one box was
        // shown.
        infos.clear();
        failure = c.raise;
        ClickDownload(Tile(0));
        const QString expected =
            c.secondLine ? kNotInstalled + QLatin1Char('\n') + QString::fromUtf8(c.secondLine) : kNotInstalled;
        EXPECT_EQ(infos, QStringList{expected});
        // The same tile is clicked for all the cases, so a handler lost after one failure would
        // also break the next.
        EXPECT_TRUE(static_cast<bool>(Tile(0)->OnDownLoadClick())) << "the button works again";
    }
}

TEST_F(HandOffTest, ATickedTileWithoutALinkStopsTheBatchThere)
{
    // The tiles cover the combinations: A and C have a link, B and D have only a page to fetch it
    // from, E has neither.
    DeliverBatch({Record(QStringLiteral("A.avi"), Link(QStringLiteral("A"))),
                  Record(QStringLiteral("B.avi"), QString(), QStringLiteral("/d/B")),
                  Record(QStringLiteral("C.avi"), Link(QStringLiteral("C"))),
                  Record(QStringLiteral("D.avi"), QString(), QStringLiteral("/d/D")), Record(QStringLiteral("E.avi"))});
    for (std::size_t i : {0u, 1u, 2u, 3u})
        Tile(i)->SetRChecked(true);
    form->Image7Click();

    // Only A was added before the batch met B. It is not committed either, so the download manager
    // is never told to start with part of the batch.
    ASSERT_EQ(agent.calls.size(), 1u);
    ExpectAddTaskArguments(agent.calls[0], Link(QStringLiteral("A")));
    EXPECT_EQ(agent.Commits(), 0);
    // The agent is released on this path too, though CommitTasks was not reached.
    EXPECT_EQ(agent.released, agent.created);
    EXPECT_EQ(Tile(1)->RStatus(), QStringLiteral("正在获取下载地址..."));
    // While the link is being fetched the button has no handler, so a second click cannot start
    // the same fetch again.
    EXPECT_FALSE(static_cast<bool>(Tile(1)->OnDownLoadClick()));
    EXPECT_EQ(Tile(2)->RStatus(), QString()) << "C is neither added nor marked";
    EXPECT_TRUE(static_cast<bool>(Tile(2)->OnDownLoadClick()));
    EXPECT_EQ(Tile(3)->RStatus(), QStringLiteral("正在获取下载地址...")) << "later ticked tiles without a link";
    EXPECT_EQ(Tile(4)->RStatus(), QString()) << "not ticked";
}

// The batch button commits the links added before a refused one, then shows the refusal.
TEST_F(HandOffTest, ARefusedLinkEndsTheBatch)
{
    DeliverNumbered(3, QStringLiteral("avi"), true);
    agent.refused = Tile(1)->EMuleAddr();
    for (std::size_t i : {0u, 1u, 2u})
        Tile(i)->SetRChecked(true);
    QTest::mouseClick(Find("Image7"), Qt::LeftButton);

    // The first link, the refused one and the commit. The third tile is never tried.
    ASSERT_EQ(agent.calls.size(), 3u);
    ExpectAddTaskArguments(agent.calls[0], Tile(0)->EMuleAddr());
    ExpectAddTaskArguments(agent.calls[1], Tile(1)->EMuleAddr());
    EXPECT_EQ(agent.calls[2].method, QStringLiteral("CommitTasks"));
    EXPECT_EQ(agent.released, agent.created);
    EXPECT_EQ(infos, QStringList{kNotInstalled + QStringLiteral("\naMule (ed2k)拒绝了下载链接：Invalid file-link")});
    EXPECT_EQ(BottomBar(), QStringLiteral("已勾选3个资源")) << "nothing reported as handed over";
}

TEST_F(HandOffTest, SingleTileHandsItsLinkOver)
{
    DeliverBatch({Record(QStringLiteral("A.avi"), Link(QStringLiteral("A"))), Record(QStringLiteral("B.avi"))});
    // Shown by hand, without going over the limit, to see that a single hand-off hides it as a
    // batch does.
    Find("lbl_MaxLimitHint")->show();
    ClickDownload(Tile(0));
    ASSERT_EQ(agent.calls.size(), 2u);
    ExpectAddTaskArguments(agent.calls[0], Link(QStringLiteral("A")));
    EXPECT_EQ(agent.calls[1].method, QStringLiteral("CommitTasks"));
    EXPECT_EQ(agent.released, 1);
    EXPECT_TRUE(static_cast<bool>(Tile(0)->OnDownLoadClick()));
    EXPECT_FALSE(Shown(Find("lbl_MaxLimitHint")));

    // B has no page address either, so there is nothing to fetch and no reason for a box.
    ClickDownload(Tile(1)); // no link: nothing happens
    EXPECT_EQ(agent.created, 1);
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(HandOffTest, MissingManagerForASingleTileShowsTheBoxAndTheButtonStaysLive)
{
    DeliverBatch({Record(QStringLiteral("A.avi"), Link(QStringLiteral("A")))});
    agent.missing = true;
    ClickDownload(Tile(0));
    EXPECT_EQ(infos, QStringList{kNotInstalled});
    EXPECT_TRUE(static_cast<bool>(Tile(0)->OnDownLoadClick()));

    agent.missing = false;
    ClickDownload(Tile(0));
    // One link although the button was clicked twice: the first click failed in the factory,
    // before there was an agent to record it.
    EXPECT_EQ(agent.AddedLinks(), std::vector<QString>{Link(QStringLiteral("A"))});
    EXPECT_EQ(infos.size(), 1);
}

TEST_F(HandOffTest, MissingManagerForABatchFailsAtTheFirstTileWithALink)
{
    // X comes before the tile with a link. It is marked as being fetched without an agent, so the
    // missing manager is noticed only at Y.
    DeliverBatch({Record(QStringLiteral("X.avi"), QString(), QStringLiteral("/d/X")),
                  Record(QStringLiteral("Y.avi"), Link(QStringLiteral("Y"))),
                  Record(QStringLiteral("Z.avi"), QString(), QStringLiteral("/d/Z"))});
    for (std::size_t i = 0; i < 3; ++i)
        Tile(i)->SetRChecked(true);
    agent.missing = true;
    form->Image7Click();
    EXPECT_EQ(infos, QStringList{kNotInstalled});
    EXPECT_EQ(Tile(0)->RStatus(), QStringLiteral("正在获取下载地址..."));
    // Unlike a tile without a link, which stops the adding but still lets later tiles be marked,
    // this failure ends the whole pass.
    EXPECT_EQ(Tile(2)->RStatus(), QString()) << "the batch ended at Y";
}

TEST_F(HandOffTest, FetchedSingleLinkIsHandedOverOrMarkedFailed)
{
    DeliverBatch({Record(QStringLiteral("A.avi"), QString(), QStringLiteral("/Detail/1")),
                  Record(QStringLiteral("B.avi"), Link(QStringLiteral("old")), QStringLiteral("/detail/2"))});
    // The page address is compared without regard to case.
    EXPECT_EQ(form->FindRPartBySearchUrl(QStringLiteral("/DETAIL/1")), Tile(0));
    EXPECT_EQ(form->FindRPartBySearchUrl(QStringLiteral("/detail/3")), nullptr);

    // Code 1, failure ("e" in any case): the link is cleared.
    Tile(1)->SetOnDownLoadClick(nullptr);
    // The message carries a new link, yet the tile must end up with none: the result text decides,
    // not the presence of a link.
    SendDetail(TDetailLinkCode::Single, "e", QStringLiteral("/detail/2"), Link(QStringLiteral("new")));
    EXPECT_EQ(Tile(1)->RStatus(), QStringLiteral("获取失败"));
    EXPECT_EQ(Tile(1)->EMuleAddr(), QString());
    EXPECT_TRUE(static_cast<bool>(Tile(1)->OnDownLoadClick()));
    EXPECT_EQ(agent.created, 0);

    // Code 1, success: handed over at once.
    SendDetail(TDetailLinkCode::Single, "ok", QStringLiteral("/detail/1"), Link(QStringLiteral("A")));
    EXPECT_EQ(Tile(0)->EMuleAddr(), Link(QStringLiteral("A")));
    EXPECT_EQ(Tile(0)->RStatus(), QStringLiteral("获取完成"));
    ASSERT_EQ(agent.calls.size(), 2u);
    ExpectAddTaskArguments(agent.calls[0], Link(QStringLiteral("A")));
    EXPECT_EQ(agent.Commits(), 1);

    // Code 1 with the manager missing: the starting status stays.
    agent.missing = true;
    // An empty result text counts as success, as "ok" does above.
    SendDetail(TDetailLinkCode::Single, "", QStringLiteral("/detail/2"), Link(QStringLiteral("B")));
    EXPECT_EQ(Tile(1)->RStatus(), QStringLiteral("获取完成,正在启动迅雷..."));
    EXPECT_EQ(infos, QStringList{kNotInstalled});

    // A resource that no tile shows is ignored, as are unknown codes.
    SendDetail(TDetailLinkCode::Single, "", QStringLiteral("/gone"), Link(QStringLiteral("G")));
    // The manager is still missing here, so a hand-off wrongly started by one of these messages
    // would show a second box. The count of one box below rules that out.
    SendDetail(4, "", QStringLiteral("/detail/1"), Link(QStringLiteral("G")));
    SendMessage(form->Handle(), UM_GETSINGLEDETAIL, static_cast<WPARAM>(TDetailLinkCode::Single), 0);
    EXPECT_EQ(infos.size(), 1);
}

TEST_F(HandOffTest, FetchedBatchLinksCompleteTheTickedTilesThenGoOverTogether)
{
    // The records are kept at hand because the test compares them with their tiles, and the two
    // can differ after a failed fetch.
    TSearchObj* a = Record(QStringLiteral("A.avi"), QString(), QStringLiteral("/d/a"));
    TSearchObj* b = Record(QStringLiteral("B.avi"), QString(), QStringLiteral("/d/b"));
    TSearchObj* c = Record(QStringLiteral("C.avi"), QString(), QStringLiteral("/d/c"));
    DeliverBatch({a, b, c});
    Tile(0)->SetRChecked(true);
    Tile(1)->SetRChecked(true);
    form->Image7Click(); // marks A and B as waiting
    EXPECT_EQ(agent.created, 0);

    // Code 2 for a tile that is not ticked: nothing changes.
    SendDetail(TDetailLinkCode::Batch, "", QStringLiteral("/d/c"), Link(QStringLiteral("C")));
    EXPECT_EQ(c->eMuleAddr, QString());
    EXPECT_EQ(Tile(2)->RStatus(), QString());

    SendDetail(TDetailLinkCode::Batch, "", QStringLiteral("/d/a"), Link(QStringLiteral("A")));
    EXPECT_EQ(a->eMuleAddr, Link(QStringLiteral("A")));
    EXPECT_EQ(Tile(0)->EMuleAddr(), Link(QStringLiteral("A")));
    EXPECT_EQ(Tile(0)->RStatus(), QStringLiteral("获取完成"));
    EXPECT_TRUE(static_cast<bool>(Tile(0)->OnDownLoadClick()));

    SendDetail(TDetailLinkCode::Batch, TFetchResult::NoLink, QStringLiteral("/d/b"), Link(QStringLiteral("B")));
    EXPECT_EQ(Tile(1)->RStatus(), QStringLiteral("获取失败"));
    EXPECT_EQ(Tile(1)->EMuleAddr(), QString());
    EXPECT_EQ(b->eMuleAddr, Link(QStringLiteral("B"))) << "the record keeps the new text";

    // B is still ticked and has no link, but here it is passed over. In the batch button's own
    // pass such a tile would stop the hand-over before the commit.
    SendDetail(TDetailLinkCode::BatchDone, "", QString(), QString());
    EXPECT_EQ(BottomBar(), QStringLiteral("已将1个资源交给迅雷下载"));
    ASSERT_EQ(agent.calls.size(), 2u);
    ExpectAddTaskArguments(agent.calls[0], Link(QStringLiteral("A")));
    EXPECT_EQ(agent.calls[1].method, QStringLiteral("CommitTasks"));
    EXPECT_EQ(agent.created, 1);
    EXPECT_EQ(agent.released, 1);

    // Code 3 with nothing to hand over creates nothing.
    Tile(0)->SetRChecked(false);
    // B is the only ticked tile now, and it has no link.
    SendDetail(TDetailLinkCode::BatchDone, "", QString(), QString());
    EXPECT_EQ(agent.created, 1);
}

TEST_F(RealLinkToolTest, QueuesTheLinksForAMule)
{
    // The link tool takes this folder as the sign that aMule has been run; the next test shows the
    // answer without it.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral(".aMule")));
    DeliverBatch({Record(QStringLiteral("one.avi"), Link(QStringLiteral("one.avi"))),
                  Record(QStringLiteral("two.mp3"), Link(QStringLiteral("two.mp3"))),
                  Record(QStringLiteral("three.zip"), Link(QStringLiteral("three.zip")))});
    ClickDownload(Tile(0));
    // Tile 0 stays unticked, so its link can come only from the click above. Finding all three
    // links in the file proves that the second hand-off added to the queue and did not replace it.
    Tile(1)->SetRChecked(true);
    Tile(2)->SetRChecked(true);
    form->Image7Click();

    EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();
    QFile links(home.path() + QStringLiteral("/.aMule/ED2KLinks"));
    ASSERT_TRUE(links.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(links.readAll());
    for (const char* name : {"one.avi", "two.mp3", "three.zip"})
        EXPECT_TRUE(text.contains(Link(QLatin1String(name)))) << name << "\n" << text.toStdString();
}

TEST_F(RealLinkToolTest, WithoutAMuleTheBoxTellsTheUser)
{
    // No .aMule folder.
    DeliverBatch({Record(QStringLiteral("one.avi"), Link(QStringLiteral("one.avi")))});
    ClickDownload(Tile(0));
    EXPECT_EQ(
        infos,
        QStringList{kNotInstalled
                    + QStringLiteral("\naMule (ed2k)：aMule尚未运行过（没有配置文件夹%1/.aMule），请先启动一次aMule。")
                          .arg(home.path())});
}

TEST_F(RealLinkToolTest, TheToolsRefusalIsShownWithWhatItSaid)
{
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral(".aMule")));
    // Starts like an ed2k link but lacks the size and the hash. It passes the window's own check,
    // so the refusal comes from the tool.
    DeliverBatch({Record(QStringLiteral("bad.avi"), QStringLiteral("ed2k://|file|bad.avi|"))});
    ClickDownload(Tile(0));
    ASSERT_EQ(infos.size(), 1);
    // Only the beginning and the link are compared, because the rest is the tool's own wording.
    EXPECT_TRUE(infos[0].startsWith(kNotInstalled + QStringLiteral("\naMule (ed2k)拒绝了下载链接：")))
        << infos[0].toStdString();
    EXPECT_TRUE(infos[0].contains(QStringLiteral("ed2k://|file|bad.avi|"))) << infos[0].toStdString();
}

// Links that a search server sends broken (a line break or a tab in them, or no ed2k link at
// all) are never handed over: the tile says so, by a click on its button and in a batch, while
// the sound links go over as ever.
TEST_F(HandOffTest, ALinkThatCannotBeHandedOverSaysSoOnItsTile)
{
    const QByteArray good = "ed2k://|file|good.avi|1048576|0123456789ABCDEF0123456789ABCDEF|/";
    // The doubled backslashes put JSON escapes into the answer. The line break and the tab appear
    // only when the answer is parsed; written raw inside a JSON string they would make it invalid.
    const QByteArray answer =
        "[{\"DIT_NAME\":\"good.avi\",\"DIT_SIZE\":1048576,\"DIT_ED2K\":\"" + good
        + "\"},"
          "{\"DIT_NAME\":\"newline.avi\",\"DIT_SIZE\":1,\"DIT_ED2K\":\"ed2k://|file|new\\nline.avi|1|"
          "0123456789ABCDEF0123456789ABCDEF|/\"},"
          "{\"DIT_NAME\":\"tab.avi\",\"DIT_SIZE\":1,\"DIT_ED2K\":\"ed2k://|file|tab\\t.avi|1|"
          "0123456789ABCDEF0123456789ABCDEF|/\"},"
          "{\"DIT_NAME\":\"page.avi\",\"DIT_SIZE\":1,\"DIT_ED2K\":\"http://elsewhere/page\"}]";
    RawHttpServer server([&answer](const RawHttpRequest& r, RawHttpConnection& c) {
        c.Send(RawHttpServer::Answer(200, r.target == "/QuillfenSearch" ? answer : QByteArray("OK")));
    });
    const QString savedStatistics = StatisticsUrl, savedApi = SearchApiUrl;
    StatisticsUrl = server.Url(QStringLiteral("/Tongji"));
    SearchApiUrl = server.Url(QStringLiteral("/QuillfenSearch"));
    // Replaces the fixture's recording starter, so that the links take the real way through the
    // search thread and its parser.
    form->SetSearchThreadStarter(DefaultSearchThreadStarter());
    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("k"));
    QTest::keyClick(Find("SearchEdit"), Qt::Key_Return);
    const bool arrived = ProcessEventsUntil([&] { return form->RPartList().size() == 4; });
    // Given back before the ASSERT, which would otherwise leave the test early with the global
    // addresses still pointing at this server.
    StatisticsUrl = savedStatistics;
    SearchApiUrl = savedApi;
    ASSERT_TRUE(arrived) << infos.join(QLatin1Char('|')).toStdString();
    // Four tiles do not mean that the threads have ended. They must be done before the local
    // server goes away at the end of the test.
    ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(30)));

    const QString unfit = QStringLiteral("链接无效，无法下载");
    for (std::size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(Tile(i)->RCaption().toStdString());
        ClickDownload(Tile(i));
        EXPECT_EQ(Tile(i)->RStatus(), unfit);
        EXPECT_TRUE(static_cast<bool>(Tile(i)->OnDownLoadClick())) << "the button stays live";
    }
    EXPECT_EQ(agent.created, 0) << "nothing was handed over";
    EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();

    // Clears the texts left by the clicks above, so that the batch has to set them again itself.
    for (std::size_t i = 0; i < 4; ++i) {
        Tile(i)->SetRStatus(QString());
        Tile(i)->SetRChecked(true);
    }
    QTest::mouseClick(Find("Image7"), Qt::LeftButton);
    EXPECT_EQ(agent.AddedLinks(), std::vector<QString>{QString::fromLatin1(good)});
    // Unfit links do not hold the batch back: the sound one is committed, unlike in a batch that
    // meets a tile without a link.
    EXPECT_EQ(agent.Commits(), 1);
    EXPECT_EQ(Tile(0)->RStatus(), QStringLiteral("已交给迅雷"));
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(Tile(i)->RStatus(), unfit) << i;
}
