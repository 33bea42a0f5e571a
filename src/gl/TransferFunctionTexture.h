#pragma once

#include "ColourTable.h"

#include <qopengl.h>

class QOpenGLFunctions_2_0;

// The 256-entry colour table in the 1D texture on unit 1.
class TransferFunctionTexture {
public:
    // Unit 1 active, `texture` bound as GL_TEXTURE_1D, GL_CLAMP along s,
    // GL_LINEAR filters, level 0 replaced by the table as GL_RGBA8. Unit 1
    // is left active with the texture bound.
    static void upload(QOpenGLFunctions_2_0& gl, GLuint texture, const ColourTable::Bytes& table);
};
