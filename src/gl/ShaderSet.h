#pragma once

#include <QString>
#include <optional>
#include <qopengl.h>

class QOpenGLFunctions_2_0;

// The programs "2d", "3d", "recolour" and "raypos", built from the shader
// texts in the application's resources (":/shaders/<name>.<type>", types
// "vert" and "frag"; "2d", "3d" and "recolour" share the vertex text
// ":/shaders/quad.vert"), with their samplers assigned to the texture units.
//
// "2d" and "3d" are built once per method of their mode: each variant has
// its method as the constant METHOD, so that the compiler keeps only that
// method's loop and a pixel never tests the method at run time.
//
// The fragment texts of "2d", "3d" and "recolour" share the prelude: the
// constants the C++ and the shaders must agree on, as #defines generated here
// from their C++ definitions, the variant's METHOD, then the functions they
// sample the volume and the colour table with (":/shaders/sampling.glsl").
class ShaderSet {
public:
    // The text of resource `name` of `type` as UTF-8, as it is compiled: a
    // fragment text of "2d" or "3d" with the prelude of variant `method`
    // inserted (see withPrelude). Nothing when the resource is missing or
    // unreadable.
    static std::optional<QString> readText(const QString& name, const QString& type,
                                           int method = 0);

    // How many variants program `name` has: one per method of its mode for
    // "2d" and "3d", otherwise one.
    static int variantCount(const QString& name);

    // One #define per line: BRICKS_PER_AXIS (BrickGrid::kBricksPerAxis), the
    // methods' shader names (RenderMethods::kShaderNames3D and
    // kShaderNames2D) with their indexes, and ViewingDirection's table:
    // VIEW_DIRECTIONS entries, VIEW_FALLBACK, and VIEW_DIRECTION_TABLE, an
    // ivec4 array constructor (GLSL 1.20) of rows (s, t, depth,
    // fromHighSide).
    static QString definitions();

    // definitions(), "#define METHOD <the method's shader name>" for
    // variant `method` of program `name` (nothing for a program without
    // variants), then the shared functions.
    static QString prelude(const QString& name = QString(), int method = 0);

    // `text` with `inserted` after its #version line and the #extension lines
    // that follow it before any code (the directives GLSL wants before
    // anything else), at the very start when there is no #version line. #line
    // directives number the inserted lines as source string 1 from line 1
    // and resume the text's own numbering, so the compiler's messages point
    // into the right file at the right line.
    static QString withPrelude(const QString& text, const QString& inserted);

    // Builds variant `method` of program `name` ("2d", "3d", "recolour" or
    // "raypos")
    // through LoadShaders and sets its sampler uniforms to their texture
    // units; the program is current afterwards. A variant that does not
    // build is fatal, with the program and method named in the log just
    // before the report.
    static GLuint build(QOpenGLFunctions_2_0& gl, const QString& name, int method = 0);
};
