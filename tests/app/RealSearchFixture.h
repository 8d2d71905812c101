#pragma once
// A main window whose searches run on the real search threads, against a local server of the
// test that plays the statistics server, the search API and the resource site: a RawHttpServer
// or the stand-in server.
#include "MainFormFixture.h"

#include "platform/TThread.h"
#include "support/RawHttpServer.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// A search API answer of n records, 第0集.avi, 第1集.avi, ..., the one of number i (i + 1) MiB large.
inline QByteArray NumberedSearchAnswer(int n)
{
    QByteArray json = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            json += ',';
        json += QStringLiteral("{\"DIT_NAME\":\"第%1集.avi\",\"DIT_SIZE\":%2,\"DIT_ED2K\":\"ed2k://|file|e%1.avi|%2|"
                               "0123456789ABCDEF0123456789ABCDEF|/\"}")
                    .arg(i)
                    .arg(1048576 * (i + 1))
                    .toUtf8();
    }
    return json + "]";
}

// How many requests for targets beginning with pathStart the server has had.
inline int RequestsTo(RawHttpServer& server, const char* pathStart)
{
    int n = 0;
    for (const RawHttpRequest& r : server.Requests())
        n += r.target.startsWith(pathStart);
    return n;
}

class RealSearchTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        endpoints_.PointAt(ServerUrl(QStringLiteral("/Tongji")), ServerUrl(QStringLiteral("/QuillfenSearch")),
                           ServerUrl(QString()));
        form->SetSearchThreadStarter(DefaultSearchThreadStarter());
    }
    void TearDown() override
    {
        // Threads still under way find the window gone and end.
        form.reset();
        EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
        endpoints_.Restore();
        MainFormTest::TearDown();
    }

    // The address of path on the test's server, which the searches ask.
    virtual QString ServerUrl(const QString& path) const = 0;

private:
    TSearchEndpoints endpoints_;
};
