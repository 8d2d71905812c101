#include "SearchPassFixture.h"

#include "app/UnitGlobalVars.h"
#include "search/HttpCli.h"
#include "util/ErrorLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

void SearchPassFixture::SetUp()
{
    THttpCli::DefaultInactivityTimeoutSec = 1;
    statisticsUrl_ = StatisticsUrl;
    searchApiUrl_ = SearchApiUrl;
    siteRootUrl_ = SiteRootUrl;
    siteSearchUrl_ = SiteSearchUrl;
    FreshState();
}

void SearchPassFixture::NextCase()
{
    EXPECT_TRUE(WaitForSearchThreads());
    FreshState();
}

void SearchPassFixture::FreshState()
{
    logDir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(logDir_->isValid());
    SetLogBaseFolder(logDir_->path());
    window_.Clear();
    // What the window does when a search starts.
    SearchMaxPage = 0;
    SearchTotalCount = 0;
    SearchCurPage = 1;
    SearchPassCount = 0;
    NextPageBusy = false;
    ClearSearchResultList();
}

void SearchPassFixture::TearDown()
{
    EXPECT_TRUE(WaitForSearchThreads());
    ClearSearchResultList();
    StatisticsUrl = statisticsUrl_;
    SearchApiUrl = searchApiUrl_;
    SiteRootUrl = siteRootUrl_;
    SiteSearchUrl = siteSearchUrl_;
    THttpCli::DefaultInactivityTimeoutSec = 30;
    THttpCli::DefaultMaxAnswerBytes = 256ll * 1024 * 1024;
    SetLogBaseFolder(QString());
}

ClosedPort::ClosedPort()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port); // bound but not listening: the port stays ours and refuses
}

ClosedPort::~ClosedPort()
{
    ::close(fd_);
}

QString ClosedPort::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}
