// The automation layer: the class registry, late-bound calls, and the ed2k link tool that stands
// in for the download manager (run for real with a temporary HOME).
#include "platform/Automation.h"
#include "platform/Ed2kAgent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TCountingObject : public TAutomationObject {
public:
    explicit TCountingObject(int* calls) : calls_(calls) { }
    TVariant Invoke(const QString& method, const std::vector<TVariant>& args) override
    {
        // Compares with case, unlike the lookup of class names in the registry.
        if (method != QLatin1String("Ping"))
            throw EOleError("Unknown name");
        ++*calls_;
        return TVariant::I4(static_cast<qint32>(args.size()));
    }

private:
    // Borrowed, not owned: the counter must outlive every object that the factory makes.
    int* calls_;
};

// Sets an environment variable for a scope.
class ScopedEnv {
public:
    // The old state is read in the initialisers, before the body overwrites the variable. had_
    // tells an unset variable from an empty one, since qgetenv returns an empty array for both.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept for the destructor, so the name must live as long as the scope; the
    // tests pass literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

QString LinkOf(const char* name)
{
    // Size and hash are the same in each link, so two links differ by their name alone.
    return QStringLiteral("ed2k://|file|%1|1048576|0123456789ABCDEF0123456789ABCDEF|/").arg(QLatin1String(name));
}

// The link is taken by value to give BStrRef a variable to point at. That variable is gone when
// this function returns, so an agent that queues the link needs its own copy of the text.
void AddTask(TAutomationObject& agent, QString link)
{
    agent.Invoke(QStringLiteral("AddTask"),
                 {TVariant::BStrRef(&link), TVariant::BStr({}), TVariant::BStr({}), TVariant::BStr({}),
                  TVariant::BStr({}), TVariant::I1(-1), TVariant::I4(0), TVariant::I1(-1)});
}

// The kind and detail of the error that f raises; fails the test when it raises none.
template <class F>
std::pair<TEd2kFailure, QString> FailureOf(F f)
{
    // Catches only the agent's own error type; another exception passes through to the test
    // framework.
    try {
        f();
    } catch (const EEd2kAgentError& e) {
        return {e.Failure(), e.Detail()};
    }
    // Records the failure without leaving the function, which FAIL could not do here because it
    // returns no value. The pair below is only there to have something to return.
    ADD_FAILURE() << "no EEd2kAgentError";
    return {TEd2kFailure::ToolFailed, QStringLiteral("none")};
}

} // namespace

TEST(Automation, ClassesAreFoundWithoutRegardToCaseAndCanBeRemoved)
{
    int calls = 0;
    // The factory holds a reference to a local counter, and registration lasts beyond this object,
    // so the class has to be taken out again before the test ends.
    RegisterAutomationClass(QStringLiteral("Test.Counter.1"),
                            [&calls] { return std::make_unique<TCountingObject>(&calls); });
    auto object = CreateOleObject(QStringLiteral("TEST.counter.1"));
    const TVariant answer =
        object->Invoke(QStringLiteral("Ping"), {TVariant::I1(1), TVariant::BStr(QStringLiteral("x"))});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer.Type(), TVarType::I4);
    EXPECT_EQ(answer.Int(), 2);
    EXPECT_THROW(object->Invoke(QStringLiteral("Pong"), {}), EOleError);

    // A null factory removes the entry, here under yet another spelling of the name.
    RegisterAutomationClass(QStringLiteral("test.counter.1"), nullptr);
    EXPECT_THROW(CreateOleObject(QStringLiteral("Test.Counter.1")), EOleError);
    EXPECT_THROW(CreateOleObject(QStringLiteral("No.Such.Class")), EOleError);
}

TEST(Automation, VariantsKeepTheirTypeAndReadReferencesAtCallTime)
{
    QString text = QStringLiteral("before");
    const TVariant ref = TVariant::BStrRef(&text);
    // Changed after the variant was made: a reference shows the new text, because it reads the
    // variable when asked.
    text = QStringLiteral("after");
    EXPECT_TRUE(ref.ByRef());
    EXPECT_EQ(ref.Text(), QStringLiteral("after"));
    EXPECT_FALSE(TVariant::BStr(text).ByRef());
    EXPECT_EQ(TVariant::I1(-1).Type(), TVarType::I1);
    EXPECT_EQ(TVariant::I1(-1).Int(), -1);
    EXPECT_EQ(TVariant::I4(0).Type(), TVarType::I4);
}

TEST(Ed2kAgent, IsTheBuiltInDownloadManager)
{
    // Looks up the factory without running it, since creating the agent needs a configuration
    // folder and the tool.
    EXPECT_TRUE(static_cast<bool>(AutomationClassFactory(QStringLiteral("ThunderAgent.Agent.1"))));
}

TEST(Ed2kAgent, CreationFailsWithoutAMuleConfiguration)
{
    QTemporaryDir home;
    ScopedEnv env("HOME", home.path().toLocal8Bit());
    const auto [failure, detail] = FailureOf([] { CreateOleObject(QStringLiteral("ThunderAgent.Agent.1")); });
    EXPECT_EQ(failure, TEd2kFailure::NoConfiguration);
    // The detail names the folder that was looked for, below the HOME set by this test.
    EXPECT_EQ(detail, home.path() + QStringLiteral("/.aMule"));
}

TEST(Ed2kAgent, CreationFailsWhenTheToolIsMissing)
{
    QTemporaryDir home, emptyBin;
    // With the folder present, creation gets past the configuration check and fails at the tool
    // instead.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral(".aMule")));
    ScopedEnv envHome("HOME", home.path().toLocal8Bit());
    // Declared after the folders, so it is destroyed first: the old PATH and HOME are back before
    // the temporary folders are deleted.
    ScopedEnv envPath("PATH", emptyBin.path().toLocal8Bit());
    EXPECT_EQ(FailureOf([] { CreateOleObject(QStringLiteral("ThunderAgent.Agent.1")); }).first,
              TEd2kFailure::ToolMissing);
}

TEST(Ed2kAgent, CommitHandsEveryQueuedLinkToTheTool)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral(".aMule")));
    ScopedEnv env("HOME", home.path().toLocal8Bit());
    const QString linkFile = home.path() + QStringLiteral("/.aMule/ED2KLinks");

    auto agent = CreateOleObject(QStringLiteral("ThunderAgent.Agent.1"));
    AddTask(*agent, LinkOf("first.avi"));
    // A shell would split this name at the semicolon and delete the temporary HOME. The checks
    // below expect the link to arrive unchanged and the folder to be still there.
    AddTask(*agent, LinkOf("second;rm -rf $HOME.mp3"));
    EXPECT_FALSE(QFile::exists(linkFile)) << "nothing is handed over before CommitTasks";
    agent->Invoke(QStringLiteral("CommitTasks"), {});

    QFile file(linkFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString links = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(links.contains(LinkOf("first.avi"))) << links.toStdString();
    EXPECT_TRUE(links.contains(LinkOf("second;rm -rf $HOME.mp3"))) << links.toStdString();
    EXPECT_TRUE(QDir(home.path()).exists()) << "the link reached no shell";
}

TEST(Ed2kAgent, RefusesWhatIsNotALinkAndReportsTheToolsRefusal)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral(".aMule")));
    ScopedEnv env("HOME", home.path().toLocal8Bit());
    auto agent = CreateOleObject(QStringLiteral("ThunderAgent.Agent.1"));

    // Two texts that a command line would read as options, an empty one, another scheme, and a
    // link with a line break in it. Each must be refused by AddTask itself, before anything is
    // queued.
    for (const QString& bad : {QStringLiteral("--help"), QStringLiteral("-c/tmp"), QString(),
                               QStringLiteral("http://example.invalid/x"), QStringLiteral("ed2k://|file|a\nb|1|X|/")})
        EXPECT_EQ(FailureOf([&] { AddTask(*agent, bad); }).first, TEd2kFailure::LinkRefused) << bad.toStdString();
    // A wrong argument list is an error of the call, so it raises EOleError and not a refused
    // link.
    EXPECT_THROW(agent->Invoke(QStringLiteral("AddTask"), {TVariant::I4(1)}), EOleError);

    // Looks like a link, but the tool cannot read it.
    AddTask(*agent, QStringLiteral("ed2k://|file|broken"));
    // AddTask accepted this link by its form, so the refusal only appears at the commit, with the
    // tool's output as the detail.
    const auto [failure, output] = FailureOf([&] { agent->Invoke(QStringLiteral("CommitTasks"), {}); });
    EXPECT_EQ(failure, TEd2kFailure::LinkRefused);
    EXPECT_TRUE(output.contains(QStringLiteral("ed2k://|file|broken")))
        << "what the tool said: " << output.toStdString();
}
