#pragma once
// The commands of quillfen-standin. Each returns the process exit status: 0 done,
// 1 failed (message on standard error), 2 wrong usage.
#include <QStringList>

#include <cstdio>

int InitCommand(const QStringList& args);
int AddUserCommand(const QStringList& args, std::FILE* passwordInput);
int ImportCommand(const QStringList& args);
int ServeCommand(const QStringList& args);

extern const char* const kStandinUsage;
