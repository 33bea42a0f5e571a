#pragma once

#include "ZarrCodec.h"
#include "ZarrDataType.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// A Zarr v2 array's `.zarray`, checked: 2 to 5 axes (the slowest first, as
// numpy orders them), every extent and chunk extent positive, the element
// count, a chunk's bytes and the number of chunks bounded so that no
// product overflows 64 bits. Chunks are stored at full size, edge chunks
// included; `fill_value` stands in for absent ones.
class ZarrArrayMetadata {
public:
    static constexpr int kMinAxes = 2;
    static constexpr int kMaxAxes = 5;
    // An extent beyond 2^40 is no volume anyone stores; the bound keeps the
    // products of up to five extents below 2^63 once the chunk bounds hold.
    static constexpr std::int64_t kMaxExtent = std::int64_t(1) << 40;
    static constexpr std::uint64_t kMaxChunkBytes = std::uint64_t(1) << 30;
    static constexpr std::uint64_t kMaxChunkCount = std::uint64_t(1) << 32;

    // The text of a `.zarray`. Throws ZarrError with a sentence naming the
    // key and value: zarr_format other than 2, an unknown dtype or codec, a
    // non-null "filters" (named), an order other than C or F, a separator
    // other than "." or "/", or sizes out of the bounds above.
    static ZarrArrayMetadata parse(const QByteArray& text);

    const std::vector<std::int64_t>& shape() const { return shape_; }
    const std::vector<std::int64_t>& chunks() const { return chunks_; }
    int axisCount() const { return int(shape_.size()); }
    const ZarrDataType& dataType() const { return dataType_; }
    const ZarrCodec& codec() const { return codec_; }
    // Fortran order within a chunk: the first axis fastest.
    bool fortranOrder() const { return fortranOrder_; }
    QChar separator() const { return separator_; }
    // The value of absent chunks: a number, NaN, or 0 for null (Zarr
    // leaves them undefined then; 0 is what numpy's zeros would hold).
    double fillValue() const { return fillValue_; }

    // The number of chunks along `axis`, ceil(shape / chunks).
    std::int64_t chunkGrid(int axis) const;
    std::uint64_t chunkCount() const;
    std::uint64_t chunkElements() const;
    std::uint64_t chunkBytes() const { return chunkElements() * dataType_.size(); }

    // A chunk's key from its grid index (one per axis): "0.3.1" or "0/3/1".
    QString chunkKey(const std::vector<std::int64_t>& index) const;

private:
    ZarrArrayMetadata(ZarrDataType dataType, ZarrCodec codec)
        : dataType_(dataType), codec_(std::move(codec))
    {
    }

    void checkSizes() const;
    void checkFillValue() const;

    std::vector<std::int64_t> shape_;
    std::vector<std::int64_t> chunks_;
    ZarrDataType dataType_;
    ZarrCodec codec_;
    bool fortranOrder_ = false;
    QChar separator_ = QLatin1Char('.');
    double fillValue_ = 0.0;
};
