#pragma once

#include <array>
#include <cstdint>

class TransferFunction;

// The 256-entry RGBA byte table that the shaders look colour and opacity up
// in, sampled from a transfer function. Plain data; the GL layer uploads it.
class ColourTable {
public:
    static constexpr int kEntries = 256;
    using Bytes = std::array<std::uint8_t, kEntries * 4>;

    // Entry i samples colorAtLocation(i / 255) (single precision), so the
    // first entry is location 0 and the last location 1. Each component is
    // clamped to [0, 1] (NaN counts as 0), multiplied by 255 in single
    // precision and truncated: 1.0 gives 255, 0.999 gives 254, 0.5 gives 127.
    static Bytes build(const TransferFunction& tf);

    // The transfer function that colours a display mode: pop-up index 0 is
    // 2D mode, every other index 3D mode.
    static const TransferFunction& forMode(int modusPopUp, const TransferFunction& tf2D,
                                           const TransferFunction& tf3D);

    // One component as a byte, as described for build().
    static std::uint8_t toByte(float component);
};
