// A PostgreSQL database that goes away under a running server: requests that need it fail with
// 503 while it is down, and the same server answers normally once it is back, with every
// account and every acknowledged count kept.
#include "StandinTestSupport.h"

#include "PgConnection.h"
#include "TemporaryPostgres.h"

#include "net/UrlEncode.h"
#include "platform/CodePage.h"
#include "util/Obscure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QByteArray Post(const char* path, const QByteArray& body)
{
    return QByteArray("POST ") + path
           + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The fields as the client sends them: obscured, and only the keywords percent-encoded.
QByteArray Obscured(const QString& text)
{
    return ToAnsi(ObscureText(text));
}

// Made when the test runs: the code page is set up by then.
QByteArray SearchRequest()
{
    return Post("/QuillfenSearch", "GetType=" + Obscured(QStringLiteral("1"))
                                       + "&Value1=" + UrlEncodeAnsi(Obscured(QStringLiteral("地球"))));
}

QByteArray TongjiRequest()
{
    return Post("/Tongji",
                "AppName=" + Obscured(QStringLiteral("app")) + "&TongjiType=" + Obscured(QStringLiteral("start")));
}

QByteArray LoginRequest()
{
    return Post("/Login",
                "UserName=" + Obscured(QStringLiteral("user")) + "&Password=" + Obscured(QStringLiteral("pass")));
}

// Restarts the server when a test stops it and fails before starting it again.
struct RestartOnExit {
    bool stopped = false;
    ~RestartOnExit()
    {
        if (stopped)
            TemporaryPostgres::Shared().Start();
    }
};

} // namespace

TEST(StoreOutage, RequestsFailWith503WhileTheDatabaseIsDownAndSucceedAfterwardsWithNothingLost)
{
    TestDataFolder data{{{"流浪地球.mkv", 100}, {"地球脉动.mkv", 200}},
                        {{QStringLiteral("user"), QStringLiteral("pass")}},
                        StoreKind::Postgres};
    RunningServer server{data.Address()};
    const QByteArray kSearch = SearchRequest(), kTongji = TongjiRequest(), kLogin = LoginRequest();
    int counted = 0;
    auto expect = [&](const QByteArray& request, int status, const char* what) {
        QByteArray answer;
        EXPECT_EQ(RawStatus(server, request, &answer), status) << what << "\n" << answer.toStdString();
        return answer;
    };
    // More requests than the server has connections, so that every connection serves.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(expect(kSearch, 200, "search before").contains("流浪地球.mkv"));
        expect(kTongji, 200, "count before");
        ++counted;
    }

    // Searches from two more clients all along, through the stop and the restart: each gets a
    // whole answer or a 503, never anything else.
    std::atomic<bool> searching{true};
    std::vector<int> statuses[2];
    std::vector<std::thread> clients;
    for (auto& seen : statuses) {
        clients.emplace_back([&] {
            while (searching)
                seen.push_back(RawStatus(server, kSearch));
        });
    }
    struct JoinOnExit {
        std::atomic<bool>& searching;
        std::vector<std::thread>& clients;
        ~JoinOnExit()
        {
            searching = false;
            for (auto& c : clients)
                c.join();
        }
    } join{searching, clients};

    RestartOnExit restart;
    TemporaryPostgres::Shared().Stop();
    restart.stopped = true;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(expect(kSearch, 503, "search while down").contains("the database is unavailable"));
        expect(kTongji, 503, "count while down");
        expect(kLogin, 503, "login while down");
        expect("GET /d/1.html HTTP/1.0\r\n\r\n", 503, "detail page while down");
    }
    // Pages that need no database are still served.
    expect("GET /member.php?mod=tarnwickregister HTTP/1.0\r\n\r\n", 200, "forum page while down");

    TemporaryPostgres::Shared().Start();
    restart.stopped = false;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(expect(kSearch, 200, "search after").contains("地球脉动.mkv"));
        expect(kTongji, 200, "count after");
        ++counted;
        EXPECT_TRUE(expect(kLogin, 200, "login after").contains(R"("LoginState":1)"));
    }
    searching = false;
    for (auto& c : clients)
        c.join();
    clients.clear();
    for (const auto& seen : statuses) {
        for (int status : seen)
            EXPECT_TRUE(status == 200 || status == 503) << status;
    }

    PgConnection check(data.Address().database);
    const PgResult count = check.Exec("SELECT count FROM statistics WHERE app_name = 'app' AND tongji_type = 'start'");
    ASSERT_EQ(count.Rows(), 1);
    EXPECT_EQ(count.Int64(0, 0), counted);
}
