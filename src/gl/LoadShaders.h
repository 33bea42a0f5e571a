#pragma once

#include <QString>
#include <optional>
#include <qopengl.h>

// Builds a GPU program from a vertex and a fragment shader text in the
// current context. Either text may be absent (std::nullopt), not both; an
// absent stage contributes no shader and the fixed-function pipeline serves
// it. A given prefix is put in front of each present text. Compiler and
// linker logs go to the message log as "Warning: shader log: %s\n" (qWarning)
// whether or not the stage compiled.
//
// Returns only a linked program. Every failure is fatal (FatalError):
// "Error: can't load empty shaders" before any GL object exists when both
// texts are absent; "Error: couldn't compile shaders!\n" once both stages
// have been compiled and logged; "Error: couldn't link shaders:\n%s\n%s\n%s\n"
// with the program's log and both texts as compiled ("(none)" for an absent
// one).
GLuint LoadShaders(const std::optional<QString>& vertex, const std::optional<QString>& fragment,
                   const std::optional<QString>& prefix = std::nullopt);
