#include "HeadlessGl.h"

#include "SurfacelessDisplay.h"

#include <QtPlugin>

Q_IMPORT_PLUGIN(SurfacelessPlugin)

namespace {

bool namesPlatform(const std::vector<QByteArray>& arguments)
{
    for (const QByteArray& a : arguments)
        if (a == "-platform" || a == "--platform")
            return true;
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Empty when the surfaceless display gives a context the passes can use;
// else why not. The probe's display and context are gone when it returns:
// the platform opens its own once Qt starts it.
QString probeSurfaceless(const QSurfaceFormat& format)
{
    const SurfacelessDisplay display;
    if (!display.isOpen())
        return display.whyNot();
    QString whyNot;
    const EGLContext context = display.createContext(format, EGL_NO_CONTEXT, &whyNot);
    if (context == EGL_NO_CONTEXT)
        return whyNot;
    whyNot = display.missingForThePasses(context);
    eglDestroyContext(display.display(), context);
    return whyNot;
}

} // namespace

HeadlessGl::HeadlessGl(int argc, char** argv, const QSurfaceFormat& format)
    : arguments_(argv, argv + argc)
{
    if (namesPlatform(arguments_)) {
        otherPlatform_ = true;
    } else {
        whyNot_ = probeSurfaceless(format);
        surfaceless_ = whyNot_.isEmpty();
        otherPlatform_ = !surfaceless_ && hasDisplay();
    }
    if (surfaceless_) {
        const auto after = arguments_.begin() + (arguments_.empty() ? 0 : 1);
        arguments_.insert(after, {QByteArray("-platform"), QByteArray(kPlatformName)});
    }
    for (QByteArray& a : arguments_)
        pointers_.push_back(a.data());
    argc_ = int(arguments_.size());
    pointers_.push_back(nullptr);
}
