#pragma once

#include <QOpenGLFunctions_2_0>

// The OpenGL 2.0 entry points of the current context, the fixed-function
// ones (matrix stacks, light 0, client arrays, immediate-mode quads)
// included; nullptr without a current context or when it is below 2.0.
QOpenGLFunctions_2_0* currentGL20();
