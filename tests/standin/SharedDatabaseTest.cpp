// Two servers on one PostgreSQL database, as behind a load balancer: each keeps nothing of its
// own, so either answers what the other or an import wrote.
#include "StandinTestSupport.h"

#include "PgConnection.h"

#include <gtest/gtest.h>

TEST(SharedDatabase, TwoServersAnswerAlikeAndSeeEachOthersWrites)
{
    TestDataFolder data{{{"流浪地球.mkv", 100}}, {}, StoreKind::Postgres};
    RunningServer first{data.Address()}, second{data.Address()};

    // An account and resources added while both serve.
    auto store = OpenStore(data.Address());
    store->Connect()->SetPassword(QStringLiteral("user"), QStringLiteral("pass"));
    auto import = store->BeginImport();
    import->Add(QStringLiteral("地球脉动.mkv"), 200, TestDataFolder::HashOf(2));
    import->Commit();

    for (const RunningServer* server : {&first, &second}) {
        const QByteArray answer = PostSearch(*server, QStringLiteral("地球"));
        EXPECT_TRUE(answer.contains("流浪地球.mkv") && answer.contains("地球脉动.mkv")) << answer.toStdString();
        EXPECT_EQ(PostLogin(*server, QStringLiteral("user"), QStringLiteral("pass")),
                  QLatin1String(R"({"LoginState":1})"));
    }
    EXPECT_EQ(PostSearch(first, QStringLiteral("mkv")), PostSearch(second, QStringLiteral("mkv")));

    // Counts from both servers add up in one row.
    for (int i = 0; i < 3; ++i) {
        PostTongji(first, QStringLiteral("app"), QStringLiteral("start"));
        PostTongji(second, QStringLiteral("app"), QStringLiteral("start"));
    }
    PgConnection check(data.Address().database);
    const PgResult count = check.Exec("SELECT count FROM statistics WHERE app_name = 'app' AND tongji_type = 'start'");
    ASSERT_EQ(count.Rows(), 1);
    EXPECT_EQ(count.Int64(0, 0), 6);
}
