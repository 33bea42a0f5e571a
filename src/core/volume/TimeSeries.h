#pragma once

#include "Volume.h"

#include <QByteArray>
#include <array>
#include <memory>

// The time points of a 4D image as the reader left them: `count` volume
// blocks one after another in one memory (the reader's shared block), each
// with its own 6-byte header, so that each time point is a Volume of its
// own without a copy. Its statistics and histogram are those of all time
// points together (the largest maxsum, the summed counts): the projections'
// brightness and the editors' histograms then stay as they are while the
// time points play, and a step costs no sweep over the voxels.
class TimeSeries {
public:
    // Validates every block (Volume::fromBlock) and sweeps each once.
    // Throws VolumeFormatError when `blocks` is not `count` blocks of one
    // extent (count ≥ 1), std::bad_alloc when the statistics cannot be held.
    // `owner` keeps the bytes when Qt does not own them; the series holds it.
    TimeSeries(QByteArray blocks, int count, const std::array<float, 3>& spacing,
               std::shared_ptr<const void> owner);

    int count() const { return count_; }

    // Time point `t` (clamped to 0 … count() − 1), its voxels a view of the
    // series' memory, which the volume keeps alive while it holds them.
    Volume at(int t) const;

private:
    QByteArray blocks_;
    std::shared_ptr<const void> owner_;
    qsizetype length_ = 0; // of one time point's block
    int count_ = 1;
    // Time point 0 with the statistics of all; the others are made like it.
    std::shared_ptr<const Volume> like_;
};
