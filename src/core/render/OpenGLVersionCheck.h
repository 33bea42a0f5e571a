#pragma once

#include <QByteArray>

// The start-up decision on a context's GL_VERSION text: only its first
// character counts, read as a decimal digit (anything else reads as 0), and
// it must be greater than 1. "2.1 Mesa" passes; "1.5", "10.0", " 2.1", "x"
// and the empty text fail.
class OpenGLVersionCheck {
public:
    static bool isSufficient(const QByteArray& versionText);
};
