#pragma once

// The current bounds size of a transfer-function editor, in editor pixels.
// The model reads it anew at every call and never caches it, so an editor
// that changes size changes what its points mean.
class EditorSize {
public:
    virtual ~EditorSize() = default;

    virtual float width() const = 0;
    virtual float height() const = 0;
};
