#pragma once
#include <QString>

// Moves source to target, replacing an existing target file in one step; across file systems
// the file is copied beside the target first and then renamed over it. False with a reason in
// error on failure, the target then unchanged.
bool MoveFileReplacing(const QString& source, const QString& target, QString& error);
