/*
 * Reads one command's options through a single QCommandLineParser. Options are registered first,
 * then Parse reads the arguments, and Number works on what Parse left in parser_, so every option
 * has to be added before Parse runs.
 */
#include "CommandLine.h"

#include "Commands.h"

#include <iostream>

CommandLine::CommandLine(const char* command) : command_(command)
{
    // With this mode "-database" means the same as "--database", not a cluster of one-letter
    // options.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    AddValue(QStringLiteral("database"), QStringLiteral("DB"));
    AddFlag(QStringLiteral("help"));
}

void CommandLine::AddValue(const QString& name, const QString& valueName)
{
    parser_.addOption(QCommandLineOption(name, QString(), valueName));
}

void CommandLine::AddFlag(const QString& name)
{
    parser_.addOption(QCommandLineOption(name));
}

bool CommandLine::Parse(const QStringList& args, qsizetype minPositional, qsizetype maxPositional)
{
    // The parser takes the first element for the program's name and skips it, so a name goes in
    // front to keep the first real argument.
    if (!parser_.parse(QStringList{QStringLiteral("quillfen-standin")} + args)) {
        std::cerr << "quillfen-standin " << command_ << ": " << parser_.errorText().toStdString() << "\n"
                  << kStandinUsage;
        return false;
    }
    // Help is looked at before the positional count, so that --help alone works for a command that
    // requires arguments.
    if (parser_.isSet(QStringLiteral("help"))) {
        std::cout << kStandinUsage;
        helpShown_ = true;
        return false;
    }
    const qsizetype count = parser_.positionalArguments().size();
    if (count < minPositional || count > maxPositional) {
        std::cerr << kStandinUsage;
        return false;
    }
    return true;
}

bool CommandLine::Number(const QString& name, int low, int high, int& value) const
{
    if (!parser_.isSet(name))
        return true;
    bool ok = false;
    const int number = parser_.value(name).toInt(&ok);
    if (!ok || number < low || number > high) {
        std::cerr << "quillfen-standin " << command_ << ": --" << name.toStdString() << " takes a number from " << low
                  << " to " << high << "\n";
        return false;
    }
    value = number;
    return true;
}
