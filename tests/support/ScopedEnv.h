#pragma once
// An environment variable set (or, with a null value, removed) for one scope, and put back as
// it was when the scope ends.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TScopedEnv {
public:
    TScopedEnv(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    ~TScopedEnv()
    {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};
