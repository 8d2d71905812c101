#include "QfCommand.h"

#include <QCommandLineParser>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Entry {
    const char* usage;
    QfCommandFn fn;
    std::vector<std::string> options;
};

std::map<std::string, Entry>& Commands()
{
    // Built on first use, because registrars in other source files may run before this file's own
    // statics are set up.
    static std::map<std::string, Entry> commands;
    return commands;
}

void PrintHelp(FILE* out)
{
    std::fprintf(out, "qftool: diagnostics for the Quillfen client\n\nUsage:\n");
    for (const auto& [name, entry] : Commands())
        std::fprintf(out, "  qftool %s\n", entry.usage);
}

} // namespace

QfCommandRegistrar::QfCommandRegistrar(const char* name, const char* usage, QfCommandFn fn,
                                       std::initializer_list<const char*> options)
{
    Commands()[name] = Entry{usage, fn, std::vector<std::string>(options.begin(), options.end())};
}

QString QfInvocation::Value(const QString& name) const
{
    return options ? options->value(name) : QString();
}

bool QfInvocation::IsSet(const QString& name) const
{
    return options && options->isSet(name);
}

void PrintLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Fail(const QString& message)
{
    std::fprintf(stderr, "qftool: %s\n", message.toUtf8().constData());
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
        PrintHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // A group word ("base64", "window") and its subcommand form one name.
    std::string name = argv[1];
    args.removeFirst();
    if (argc > 2 && Commands().count(name + " " + argv[2])) {
        name += std::string(" ") + argv[2];
        args.removeFirst();
    }
    const auto it = Commands().find(name);
    if (it == Commands().end()) {
        std::fprintf(stderr, "qftool: unknown command '%s'\n\n", name.c_str());
        PrintHelp(stderr);
        return 1;
    }
    // A command without options takes every word as it is (text that starts with "-" too).
    QCommandLineParser parser;
    QfInvocation call{args, argc, argv};
    if (!it->second.options.empty()) {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const std::string& option : it->second.options) {
            const bool takesValue = option.back() == '=';
            const QString optionName =
                QString::fromStdString(option.substr(2, option.size() - 2 - (takesValue ? 1 : 0)));
            parser.addOption(takesValue ? QCommandLineOption(optionName, QString(), QStringLiteral("VALUE"))
                                        : QCommandLineOption(optionName));
        }
        if (!parser.parse(QStringList{QStringLiteral("qftool")} + args))
            return Fail(parser.errorText() + QStringLiteral("\nusage: qftool ") + QString::fromUtf8(it->second.usage));
        call.args = parser.positionalArguments();
        call.options = &parser;
    }
    try {
        return it->second.fn(call);
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
}
