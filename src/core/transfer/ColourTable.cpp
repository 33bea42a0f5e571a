#include "ColourTable.h"

#include "RenderMethods.h"
#include "TransferFunction.h"

#include <cmath>

std::uint8_t ColourTable::toByte(float component)
{
    // An opacity above 1 happens when an editor became lower than its points;
    // without the clamp only the low eight bits of the product would remain
    // and a nearly opaque entry would turn nearly transparent. NaN (a zero
    // editor height) would make the conversion undefined.
    if (std::isnan(component) || component < 0.0f)
        component = 0.0f;
    else if (component > 1.0f)
        component = 1.0f;
    return static_cast<std::uint8_t>(component * 255.0f);
}

ColourTable::Bytes ColourTable::build(const TransferFunction& tf)
{
    Bytes table{};
    for (int i = 0; i < kEntries; ++i) {
        const Rgba c = tf.colorAtLocation(float(i) / 255.0f);
        table[4 * i + 0] = toByte(c.r);
        table[4 * i + 1] = toByte(c.g);
        table[4 * i + 2] = toByte(c.b);
        table[4 * i + 3] = toByte(c.a);
    }
    return table;
}

const TransferFunction& ColourTable::forMode(int modusPopUp, const TransferFunction& tf2D,
                                             const TransferFunction& tf3D)
{
    return RenderMethods::is2D(modusPopUp) ? tf2D : tf3D;
}
