#include "GlFunctions.h"

#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>

QOpenGLFunctions_2_0* currentGL20()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    // The factory caches one instance per context and resolves it once.
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_0>(context);
}
