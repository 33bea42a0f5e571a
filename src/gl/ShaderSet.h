#pragma once

#include <QString>

#include <optional>

class QOpenGLFunctions_2_0;
struct ViewState;

// The three programs "2d", "3d" and "raypos", built from the shader texts in
// the application's resources (":/shaders/<name>.<type>", types "vert" and
// "frag"), with their samplers assigned to the texture units.
class ShaderSet {
public:
    // The text of resource `name` of `type` as UTF-8, or nothing when it is
    // missing or unreadable.
    static std::optional<QString> readText(const QString& name, const QString& type);

    // Builds "2d", "3d" and "raypos" in that order into the state's program
    // fields through LoadShaders (fatal on failure) and sets the sampler
    // uniforms; "3d" is current afterwards.
    static void build(QOpenGLFunctions_2_0& gl, ViewState& state);
};
