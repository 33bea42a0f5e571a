/*
 * Decides from the leading character alone, after an emptiness test that at(0) relies on.
 */
#include "OpenGLVersionCheck.h"

bool OpenGLVersionCheck::isSufficient(const QByteArray& versionText)
{
    if (versionText.isEmpty())
        return false;
    const char first = versionText.at(0);
    const int major = (first >= '0' && first <= '9') ? first - '0' : 0;
    return major > 1;
}
