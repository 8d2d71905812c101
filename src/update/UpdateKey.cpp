/*
 * Decodes the build's hex text on each call, passing the expected key length.
 */
#include "update/UpdateKey.h"

#include "update/PackageSigning.h"

#include <UpdatePublicKey.h>

QByteArray UpdatePublicKey()
{
    return KeyFromHex(QByteArrayLiteral(QF_UPDATE_PUBLIC_KEY_HEX), kSignPublicKeyBytes);
}
