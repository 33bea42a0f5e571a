#include "TransferFunctionPresets.h"

#include "Truncation.h"

#include <algorithm>
#include <cmath>

namespace {

using Kind = TransferFunctionPreset::Kind;
using Points = TransferFunctionPreset::Points;

// The 2D editor ignores y; its presets say so with a constant half.
Points colourMap(std::initializer_list<std::pair<double, Rgba>> stops)
{
    Points points;
    for (const auto& [x, color] : stops)
        points.push_back({x, 0.5, color});
    return points;
}

std::vector<TransferFunctionPreset> builtIn2D()
{
    return {
        {QStringLiteral("Greys"), colourMap({{0, {0, 0, 0, 1}}, {1, {1, 1, 1, 1}}})},
        // Matplotlib's viridis (CC0), its sRGB samples at the eighths.
        {QStringLiteral("Viridis"), colourMap({{0.000, {0.267004f, 0.004874f, 0.329415f, 1}},
                                               {0.125, {0.278826f, 0.175490f, 0.483397f, 1}},
                                               {0.250, {0.229739f, 0.322361f, 0.545706f, 1}},
                                               {0.375, {0.172719f, 0.448791f, 0.557885f, 1}},
                                               {0.500, {0.127568f, 0.566949f, 0.550556f, 1}},
                                               {0.625, {0.157851f, 0.683765f, 0.501686f, 1}},
                                               {0.750, {0.369214f, 0.788888f, 0.382914f, 1}},
                                               {0.875, {0.678489f, 0.863742f, 0.189503f, 1}},
                                               {1.000, {0.993248f, 0.906157f, 0.143936f, 1}}})},
        // Black through red and yellow to white, each primary rising in turn.
        {QStringLiteral("Hot"),
         colourMap(
             {{0, {0, 0, 0, 1}}, {0.375, {1, 0, 0, 1}}, {0.75, {1, 1, 0, 1}}, {1, {1, 1, 1, 1}}})},
        // Moreland's diverging cool-to-warm map, his published table at the
        // eighths: the gradient interpolates in RGB, so the in-between stops
        // keep the path his colour space takes.
        {QStringLiteral("Cool to Warm"),
         colourMap({{0.000, {0.2298057f, 0.298717966f, 0.753683153f, 1}},
                    {0.125, {0.38301334f, 0.50941904f, 0.917387822f, 1}},
                    {0.250, {0.552953156f, 0.688929332f, 0.995375608f, 1}},
                    {0.375, {0.722193294f, 0.813952739f, 0.976574709f, 1}},
                    {0.500, {0.865395197f, 0.86541021f, 0.865395561f, 1}},
                    {0.625, {0.958852946f, 0.769767752f, 0.678007945f, 1}},
                    {0.750, {0.958003065f, 0.602842431f, 0.481775914f, 1}},
                    {0.875, {0.869186849f, 0.378313092f, 0.300267182f, 1}},
                    {1.000, {0.705673158f, 0.01555616f, 0.150232812f, 1}}})},
    };
}

std::vector<TransferFunctionPreset> builtIn3D()
{
    return {
        // Air and noise stay clear; the middle of the range, where soft tissue
        // lies, is a faint skin tone that thickens a little toward the top.
        {QStringLiteral("Soft Tissue"),
         {{0, 0, {0, 0, 0, 1}},
          {0.2, 0, {0.35f, 0.12f, 0.08f, 1}},
          {0.4, 0.12, {0.85f, 0.55f, 0.45f, 1}},
          {0.6, 0.2, {0.95f, 0.72f, 0.6f, 1}},
          {1, 0.3, {1, 0.88f, 0.8f, 1}}}},
        // Only dense structures show: clear up to the middle, then a quick
        // rise to opaque ivory and white.
        {QStringLiteral("Bone"),
         {{0, 0, {0, 0, 0, 1}},
          {0.45, 0, {0.55f, 0.35f, 0.25f, 1}},
          {0.7, 0.6, {1, 0.94f, 0.82f, 1}},
          {1, 1, {1, 1, 1, 1}}}},
        // Everything visible and nothing hiding the rest: a low linear ramp.
        {QStringLiteral("Faint Ramp"), {{0, 0, {0, 0, 0, 1}}, {1, 0.25, {1, 1, 1, 1}}}},
    };
}

float unit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

double unit(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

std::int32_t scaled(double fraction, std::int32_t extent)
{
    return truncToInt32(std::round(unit(fraction) * double(extent)));
}

} // namespace

TransferFunctionPresets::Kind TransferFunctionPresets::kindFor(bool cantChangeOpacity)
{
    return cantChangeOpacity ? Kind::Editor2D : Kind::Editor3D;
}

const std::vector<TransferFunctionPreset>& TransferFunctionPresets::builtIn(Kind kind)
{
    static const std::vector<TransferFunctionPreset> presets2D = builtIn2D();
    static const std::vector<TransferFunctionPreset> presets3D = builtIn3D();
    return kind == Kind::Editor2D ? presets2D : presets3D;
}

const TransferFunctionPreset* TransferFunctionPresets::findBuiltIn(Kind kind, const QString& name)
{
    for (const TransferFunctionPreset& preset : builtIn(kind))
        if (sameName(preset.name, name))
            return &preset;
    return nullptr;
}

bool TransferFunctionPresets::isBuiltInName(Kind kind, const QString& name)
{
    return findBuiltIn(kind, name) != nullptr;
}

bool TransferFunctionPresets::sameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

TransferFunction::PointList TransferFunctionPresets::toPointList(const Points& points, float width,
                                                                 float height,
                                                                 bool cantChangeOpacity)
{
    const std::int32_t right = truncToInt32(double(width));
    const std::int32_t top = truncToInt32(double(height));
    const std::int32_t half = truncToInt32(0.5 * double(height));
    TransferFunction::PointList list;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TransferFunctionPreset::Point& p = points[i];
        const bool first = i == 0;
        const bool last = i + 1 == points.size();
        const std::int32_t x = first ? 0 : last ? right : scaled(p.x, right);
        // The editor only ever holds inner points strictly between their
        // neighbours; one that rounds onto another is dropped.
        if (!first && !last && (x <= list.back().intX() || x >= right))
            continue;
        const std::int32_t y = cantChangeOpacity ? half : scaled(p.y, top);
        list.push_back(
            {x, y, {unit(p.color.r), unit(p.color.g), unit(p.color.b), unit(p.color.a)}});
    }
    return list;
}

TransferFunctionPresets::Points
TransferFunctionPresets::fromPointList(const TransferFunction::PointList& list, float width,
                                       float height)
{
    Points points;
    points.reserve(list.size());
    for (const TransferFunctionPoint& p : list)
        points.push_back(
            {unit(p.x.toDouble() / double(width)), unit(p.y.toDouble() / double(height)), p.color});
    return points;
}
