#pragma once

#include "EditorSize.h"

// An editor size held as plain values: for documents without a window (the
// command line) and for tests, which change it to mimic a resized editor.
class FixedEditorSize : public EditorSize {
public:
    FixedEditorSize(float width, float height);

    float width() const override { return width_; }
    float height() const override { return height_; }

    void setWidth(float width) { width_ = width; }
    void setHeight(float height) { height_ = height; }
    void setSize(float width, float height);

private:
    float width_;
    float height_;
};
