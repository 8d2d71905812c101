/*
 * Collects the subcommands and runs the one named on the command line. Registrar objects in the
 * command files fill a table before main starts; main matches one or two words against it and
 * passes the remaining arguments to the function found, whose result becomes the exit code.
 * Commands share the helpers here to pick out options and to print answers to standard output and
 * errors to standard error.
 */
#include "QfCommand.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Entry {
    const char* usage;
    QfCommandFn fn;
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

QfCommandRegistrar::QfCommandRegistrar(const char* name, const char* usage, QfCommandFn fn)
{
    Commands()[name] = Entry{usage, fn};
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

// An absent option is no error: the result is true and value keeps its content. Only a name with
// nothing after it gives false.
bool TakeOption(QStringList& args, const QString& name, QString& value)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return true;
    if (i + 1 >= args.size())
        return false;
    value = args.at(i + 1);
    args.remove(i, 2);
    return true;
}

bool TakeFlag(QStringList& args, const QString& name)
{
    return args.removeAll(name) > 0;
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
    // "base64 encode x" matches as a pair and leaves {x}; "get URL" does not, so URL stays an
    // argument.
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
    try {
        return it->second.fn(QfInvocation{args, argc, argv});
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
}
