#pragma once
// Skin pictures: PNG resources decoded once and shared. Every caller gets its own QPixmap object;
// they share the decoded pixels (Qt's implicit sharing), so a thousand tiles cost one decoding.
#include <QPixmap>
#include <QString>

#include <stdexcept>

class ESkinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The picture of the named resource (found without regard to case); raises ESkinError when it is
// missing or cannot be decoded. Window thread only.
QPixmap LoadResBitmap(const QString& name);
