#pragma once

#include "Rgba.h"

#include <QColor>

// Conversions between the model's colours and Qt's. Components outside
// [0, 1] (a document can hold any number) are clamped, NaN taken as 0, so
// that Qt always gets a valid colour.
QColor toQColor(const Rgba& color);
// The same, fully opaque: for painting where the colour's alpha takes no part.
QColor toOpaqueQColor(const Rgba& color);
// Any Qt colour (grey, HSV, CMYK) converted to RGB.
Rgba toRgba(const QColor& color);
