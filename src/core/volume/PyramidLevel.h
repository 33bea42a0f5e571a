#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// Which level of a multiscale pyramid (an OME-Zarr store) a volume is: 0
// the finest, of `count`; its text for the status bar ("level 2 of 5, ¼
// resolution"); every level's x, y, z, finest first; and, when another
// level than the one asked for was read, why.
struct PyramidLevel {
    int index = 0;
    int count = 1;
    QString text;
    std::vector<std::array<std::int64_t, 3>> shapes;
    QString note;
};
