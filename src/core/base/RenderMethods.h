#pragma once

#include <array>

// The display modes and the rendering methods of each, by pop-up index: the
// titles the panel shows and the values the shaders receive as "method". The
// shaders (resources/shaders/3d.frag and 2d.frag) know the indexes only by
// the names below, which ShaderSet defines for them from these tables.
namespace RenderMethods {

// modusPopUp: 0 is 2D mode (the slice pass); every other index draws 3D.
enum Mode : int {
    Mode2D = 0,
    Mode3D = 1,
};

inline constexpr bool is2D(int modus)
{
    return modus == Mode2D;
}

enum Method3D : int {
    Compositing3D = 0,       // front-to-back emission–absorption
    ShadedCompositing3D = 1, // the same, Blinn–Phong lit
    MaximumIntensity3D = 2,
    AverageIntensity3D = 3, // mean along the ray over maxsum
    Isosurface3D = 4,       // first sample of opacity ≥ 0.5, lit
};

enum Method2D : int {
    Slice2D = 0, // the slice at "depth"
    MaximumIntensity2D = 1,
    AverageIntensity2D = 2,
    Compositing2D = 3,
};

inline constexpr std::array<const char*, 5> kTitles3D = {
    "Compositing", "Shaded compositing", "Maximum intensity", "Average intensity", "Isosurface"};

inline constexpr std::array<const char*, 4> kTitles2D = {"Slice", "Maximum intensity",
                                                         "Average intensity", "Compositing"};

// A method's name in the shaders' source, a #define of its index.
struct ShaderName {
    const char* name;
    int method;
};

inline constexpr std::array<ShaderName, kTitles3D.size()> kShaderNames3D = {{
    {"COMPOSITING_3D", Compositing3D},
    {"SHADED_COMPOSITING_3D", ShadedCompositing3D},
    {"MAXIMUM_INTENSITY_3D", MaximumIntensity3D},
    {"AVERAGE_INTENSITY_3D", AverageIntensity3D},
    {"ISOSURFACE_3D", Isosurface3D},
}};

inline constexpr std::array<ShaderName, kTitles2D.size()> kShaderNames2D = {{
    {"SLICE_2D", Slice2D},
    {"MAXIMUM_INTENSITY_2D", MaximumIntensity2D},
    {"AVERAGE_INTENSITY_2D", AverageIntensity2D},
    {"COMPOSITING_2D", Compositing2D},
}};

// Every index a title names has its shader name, in index order.
template <std::size_t N>
constexpr bool namesEveryIndexInOrder(const std::array<ShaderName, N>& names)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i].method != int(i))
            return false;
    return true;
}
static_assert(namesEveryIndexInOrder(kShaderNames3D));
static_assert(namesEveryIndexInOrder(kShaderNames2D));

} // namespace RenderMethods
