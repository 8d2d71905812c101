#pragma once
// qftool's subcommands. Each registers itself with a name and a usage line; main picks one by
// its first argument. Results go to standard output as UTF-8 followed by a newline; an error is
// a clear message on standard error and exit status 1.
#include <QString>
#include <QStringList>

#include <initializer_list>

class QCommandLineParser;

// args: the command line after the subcommand's name (a command with a group word such as
// "base64 encode" gets the words after the group name), without the command's options, which
// main reads with QCommandLineParser. argc/argv: the whole command line, for commands that need
// an application object.
struct QfInvocation {
    QStringList args;
    int argc;
    char** argv;
    const QCommandLineParser* options = nullptr;

    // The value of an option ("url" for --url), empty when not given.
    QString Value(const QString& name) const;
    bool IsSet(const QString& name) const;
};

using QfCommandFn = int (*)(const QfInvocation& call);

// options: the command's options, "--name=" for one that takes a value, "--name" for a flag. A
// command line with another option, or without an option's value, is refused with the usage.
struct QfCommandRegistrar {
    QfCommandRegistrar(const char* name, const char* usage, QfCommandFn fn,
                       std::initializer_list<const char*> options = {});
};

void PrintLine(const QString& text);
int Fail(const QString& message);
