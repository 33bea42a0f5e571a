#pragma once

// True when a temporary, invisible OpenGL context of the default surface
// format can be created and its GL_VERSION text passes
// OpenGLVersionCheck::isSufficient. The context that was current before (none
// at start-up) is current again afterwards, on every path. Needs a
// QGuiApplication.
bool PreCheckOpenGL();
