#pragma once
// qftool's subcommands. Each registers itself with a name and a usage line; main picks one by
// its first argument. Results go to standard output as UTF-8 followed by a newline; an error is
// a clear message on standard error and exit status 1.
#include <QString>
#include <QStringList>

// args: the command line after the subcommand's name (a command with a group word such as
// "base64 encode" gets the words after the group name). argc/argv: the whole command line, for
// commands that need an application object.
struct QfInvocation {
    QStringList args;
    int argc;
    char** argv;
};

using QfCommandFn = int (*)(const QfInvocation& call);

struct QfCommandRegistrar {
    QfCommandRegistrar(const char* name, const char* usage, QfCommandFn fn);
};

void PrintLine(const QString& text);
int Fail(const QString& message);

// Takes "--name VALUE" out of args; empty when absent. Returns false when the value is missing.
bool TakeOption(QStringList& args, const QString& name, QString& value);
// Takes "--name" out of args; true when present.
bool TakeFlag(QStringList& args, const QString& name);
