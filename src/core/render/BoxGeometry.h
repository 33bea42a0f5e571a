#pragma once

#include <array>

// The volume's bounding box as the ray-casting pass draws it: 24 vertices
// forming six quads (faces x = −, x = +, y = −, y = +, z = −, z = +), each
// wound counter-clockwise seen from outside, corners at ±size_x, ±size_y,
// ±size_z. The box is centred on the origin and its longest side is 2.
class BoxGeometry {
public:
    static constexpr int kVertexCount = 24;
    static constexpr int kFaceCount = 6;
    static constexpr int kVerticesPerFace = 4;

    using Vertices = std::array<float, 3 * kVertexCount>;
    using Vec3 = std::array<float, 3>;

    // The vertex table, three floats per vertex, tightly packed.
    static Vertices vertices(float size_x, float size_y, float size_z);

    // The sign (−1 or +1) of each axis of vertex `index` (0 to 23).
    static std::array<int, 3> cornerSigns(int index);

    // (1/size_x, 1/size_y, 1/size_z), single-precision reciprocals: a corner
    // times it gives ±1 on every axis. The "size" uniform of "raypos".
    static Vec3 sizeReciprocals(float size_x, float size_y, float size_z);

    // (size_max·size_x, size_max·size_y, size_max·size_z) in single
    // precision: the voxel counts. The "dataset_dimension" uniform of "3d".
    static Vec3 datasetDimension(float size_max, float size_x, float size_y, float size_z);
};
