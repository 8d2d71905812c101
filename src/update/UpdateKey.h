#pragma once
#include <QByteArray>

// The public key that update packages must be signed with, compiled in by the build (CMake cache
// variable QF_UPDATE_PUBLIC_KEY, or the build folder's development key when none is given).
QByteArray UpdatePublicKey();
