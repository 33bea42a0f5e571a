#pragma once

#include <QByteArray>
#include <QString>
#include <QSurfaceFormat>
#include <vector>

// Where quenfar-cli's off-screen rendering gets its OpenGL, chosen before
// any Q*Application exists: Mesa's surfaceless EGL when it gives a
// compatibility context of `format` with what the passes need (no display,
// no device needed), else the window system Qt would pick (an X display).
// A platform the user named (QT_QPA_PLATFORM or -platform) is left as it
// is. The choice is handed to Qt as a -platform argument of the arguments
// it is given, never through the environment, which the programs this one
// starts would inherit.
class HeadlessGl {
public:
    static constexpr const char* kPlatformName = "quenfar-surfaceless";

    HeadlessGl(int argc, char** argv, const QSurfaceFormat& format);

    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    // The arguments for the application object: argv with the platform
    // added when it was chosen here. They live as long as this object, and
    // Qt strips the options it reads from them, as it would from argv.
    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

    bool usesSurfaceless() const { return surfaceless_; }
    // False when neither EGL nor a display nor the user's platform can give
    // a context; whyNot() then says what EGL lacked.
    bool hasPlatform() const { return surfaceless_ || otherPlatform_; }
    QString whyNot() const { return whyNot_; }

private:
    std::vector<QByteArray> arguments_;
    std::vector<char*> pointers_;
    int argc_ = 0;
    bool surfaceless_ = false;
    bool otherPlatform_ = false;
    QString whyNot_;
};
