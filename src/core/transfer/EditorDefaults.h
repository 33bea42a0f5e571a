#pragma once

// The size of both transfer-function editors in the document window, used
// wherever an editor exists without a window (new documents on the command
// line, tests).
constexpr float kTransferFunctionEditorWidth = 360.0f;
constexpr float kTransferFunctionEditorHeight = 120.0f;

// The 2D editor is the restricted one: slices only need a colour map, so its
// heights stay at half the editor. The 3D editor is the normal one, since
// opacity matters for ray casting.
constexpr bool kTransferFunction2DCantChangeOpacity = true;
constexpr bool kTransferFunction3DCantChangeOpacity = false;
