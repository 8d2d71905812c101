#pragma once
// The options of a quillfen-standin command, read with QCommandLineParser. A fault prints a line
// that names the command, then the usage, and the command ends with status 2.
#include <QCommandLineParser>
#include <QStringList>

#include <string>

class CommandLine {
public:
    // Every command takes --database DB and --help.
    explicit CommandLine(const char* command);
    void AddValue(const QString& name, const QString& valueName);
    void AddFlag(const QString& name);
    // Reads the arguments after the command's name; false after a fault (printed) or --help
    // (usage printed, helpShown set).
    bool Parse(const QStringList& args, qsizetype minPositional, qsizetype maxPositional);
    bool HelpShown() const { return helpShown_; }
    // The option's value as a number from low to high, when given (value is kept otherwise);
    // false after a fault (printed).
    bool Number(const QString& name, int low, int high, int& value) const;
    QString Value(const QString& name) const { return parser_.value(name); }
    bool IsSet(const QString& name) const { return parser_.isSet(name); }
    QStringList Positional() const { return parser_.positionalArguments(); }
    // --database: empty (also when given empty) for the data folder's SQLite database.
    std::string Database() const { return parser_.value(QStringLiteral("database")).toStdString(); }

private:
    const char* command_;
    QCommandLineParser parser_;
    bool helpShown_ = false;
};
