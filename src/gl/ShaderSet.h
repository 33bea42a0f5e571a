#pragma once

#include <QString>
#include <optional>

class QOpenGLFunctions_2_0;
struct ViewState;

// The three programs "2d", "3d" and "raypos", built from the shader texts in
// the application's resources (":/shaders/<name>.<type>", types "vert" and
// "frag"), with their samplers assigned to the texture units.
//
// The fragment texts of "2d" and "3d" share the prelude: the constants the
// C++ and the shaders must agree on, as #defines generated here from their
// C++ definitions, then the functions both sample the volume with
// (":/shaders/sampling.glsl").
class ShaderSet {
public:
    // The text of resource `name` of `type` as UTF-8, as it is compiled: a
    // fragment text of "2d" or "3d" with the prelude inserted (see
    // withPrelude). Nothing when the resource is missing or unreadable.
    static std::optional<QString> readText(const QString& name, const QString& type);

    // One #define per line: BRICKS_PER_AXIS (BrickGrid::kBricksPerAxis), the
    // methods' shader names (RenderMethods::kShaderNames3D and
    // kShaderNames2D) with their indexes, and ViewingDirection's table:
    // VIEW_DIRECTIONS entries, VIEW_FALLBACK, and VIEW_DIRECTION_TABLE, an
    // ivec4 array constructor (GLSL 1.20) of rows (s, t, depth,
    // fromHighSide).
    static QString definitions();

    // definitions(), then the shared functions.
    static QString prelude();

    // `text` with `inserted` after its #version line and the #extension lines
    // that follow it before any code (the directives GLSL wants before
    // anything else), at the very start when there is no #version line. #line
    // directives number the inserted lines as source string 1 from line 1
    // and resume the text's own numbering, so the compiler's messages point
    // into the right file at the right line.
    static QString withPrelude(const QString& text, const QString& inserted);

    // Builds "2d", "3d" and "raypos" in that order into the state's program
    // fields through LoadShaders (fatal on failure) and sets the sampler
    // uniforms; "3d" is current afterwards.
    static void build(QOpenGLFunctions_2_0& gl, ViewState& state);
};
