#include "Commands.h"

#include "CatalogueStore.h"
#include "CommandLine.h"

#include "platform/CodePage.h"

#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// One line from the input; with a terminal, asked for without echo.
bool ReadPassword(std::FILE* input, const QString& name, std::string& password)
{
    const int fd = fileno(input);
    const bool terminal = isatty(fd);
    termios saved{};
    if (terminal) {
        // The prompt goes to standard error, which keeps standard output for the result line.
        std::cerr << "Password for " << name.toStdString() << ": " << std::flush;
        tcgetattr(fd, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSANOW, &quiet);
    }
    password.clear();
    int c;
    while ((c = std::fgetc(input)) != EOF && c != '\n')
        password += static_cast<char>(c);
    // An empty line still counts as a line and is refused later as an empty password. Only the end
    // of input with nothing before it means no password; a last line without a newline is
    // accepted.
    const bool gotLine = c == '\n' || !password.empty();
    if (terminal) {
        tcsetattr(fd, TCSANOW, &saved);
        std::cerr << "\n";
    }
    // Input with CRLF line ends leaves a carriage return, which ProblemWith would refuse as
    // trailing white space.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return gotLine;
}

// The client trims both fields and sends them in its code page: an account that cannot pass
// through both would never log in.
QString ProblemWith(const QString& text, const char* what)
{
    if (text.isEmpty())
        return QStringLiteral("the %1 must not be empty").arg(QLatin1String(what));
    if (text.trimmed() != text)
        return QStringLiteral("the %1 must not begin or end with white space (the client trims it)")
            .arg(QLatin1String(what));
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the %1 must not hold control characters").arg(QLatin1String(what));
    }
    // A character the code page lacks does not survive the way there and back, so the texts
    // differ.
    if (FromAnsi(ToAnsi(text)) != text)
        return QStringLiteral("the %1 holds characters that the client's code page %2 cannot carry")
            .arg(QLatin1String(what), QString::fromLatin1(AnsiCodePage()));
    return {};
}

} // namespace

int AddUserCommand(const QStringList& args, std::FILE* passwordInput)
{
    CommandLine line("adduser");
    if (!line.Parse(args, 2, 2))
        return line.HelpShown() ? 0 : 2;
    const QStringList rest = line.Positional();
    const std::string database = line.Database();
    const StoreAddress address{DataFolder{std::filesystem::absolute(rest[0].toStdString())}, database};
    const QString name = rest[1];
    QString problem = ProblemWith(name, "name");
    std::string password;
    if (problem.isEmpty() && !ReadPassword(passwordInput, name, password))
        problem = QStringLiteral("no password on standard input");
    if (problem.isEmpty())
        problem = ProblemWith(QString::fromStdString(password), "password");
    if (!problem.isEmpty()) {
        std::cerr << "quillfen-standin adduser: " << problem.toStdString() << "\n";
        return 1;
    }
    try {
        auto store = OpenStore(address);
        const bool added = store->Connect()->SetPassword(name, QString::fromStdString(password));
        std::cout << (added ? "Added the account " : "Changed the password of the account ") << name.toStdString()
                  << " in " << address.Describe() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "quillfen-standin adduser: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
