/*
 * Stores the two numbers as given, without checking their range.
 */
#include "FixedEditorSize.h"

FixedEditorSize::FixedEditorSize(float width, float height) : width_(width), height_(height) {}

void FixedEditorSize::setSize(float width, float height)
{
    width_ = width;
    height_ = height;
}
