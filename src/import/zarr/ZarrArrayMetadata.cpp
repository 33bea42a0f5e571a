/*
 * Turns the JSON text of a Zarr v2 array description into a checked object and does the chunk
 * arithmetic on it. parse() reads key by key and throws ZarrError at the first value it does not
 * accept, so a caller gets either a filled object or an exception. The data type and codec go in
 * through the private constructor, the remaining fields are set afterwards, and the two check
 * methods run last because they read those fields. The grid, count and key methods work on the
 * stored shape and chunk extents alone.
 */
#include "ZarrArrayMetadata.h"

#include "ZarrError.h"
#include "ZarrJson.h"

#include <QJsonObject>
#include <cmath>

namespace {

const QString kFile = QStringLiteral(".zarray");

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// JSON has no literals for NaN and the infinities, so they arrive as strings, spelled exactly as
// below. A missing key gives an undefined value, which is not null to Qt, and so ends in the error
// rather than in 0.
double parseFillValue(const QJsonValue& value)
{
    if (value.isNull())
        return 0.0;
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        const QString text = value.toString();
        if (text == QLatin1String("NaN"))
            return std::nan("");
        if (text == QLatin1String("Infinity"))
            return HUGE_VAL;
        if (text == QLatin1String("-Infinity"))
            return -HUGE_VAL;
    }
    throw ZarrError(QStringLiteral("“.zarray”: fill_value %1 is not a number, \"NaN\" or null")
                        .arg(ZarrJson::shown(value)));
}

// For error messages: extents 64, 64 and 32 become "[64,64,32]".
QString listText(const std::vector<std::int64_t>& values)
{
    QStringList parts;
    for (std::int64_t v : values)
        parts << QString::number(v);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

ZarrArrayMetadata ZarrArrayMetadata::parse(const QByteArray& text)
{
    const QJsonObject object = ZarrJson::parseObject(text, kFile);
    const QJsonValue format = object.value(key("zarr_format"));
    // toInt(-1) gives -1 for a missing key, a string such as "2" and a fraction such as 2.5, so
    // all of these are refused here too.
    if (format.toInt(-1) != 2 || !format.isDouble())
        throw ZarrError(
            QStringLiteral("“.zarray”: zarr_format %1 is not 2; Quenfar reads Zarr v2 "
                           "arrays (OME-NGFF 0.4)")
                .arg(format.isUndefined() ? QStringLiteral("(missing)") : ZarrJson::shown(format)));
    const QJsonValue filters = object.value(key("filters"));
    // A missing key counts as null. Any other value is refused, an empty list included.
    if (!filters.isUndefined() && !filters.isNull()) {
        QStringList names;
        for (const QJsonValue& filter : filters.toArray())
            names << filter.toObject().value(key("id")).toString(QStringLiteral("?"));
        throw ZarrError(QStringLiteral("“.zarray”: filters %1 are not read by Quenfar (a store "
                                       "without filters is)")
                            .arg(filters.isArray() ? names.join(QStringLiteral(", "))
                                                   : ZarrJson::shown(filters)));
    }
    // There is no default constructor: data type and codec must be parsed before there is an
    // object to hold the shape.
    ZarrArrayMetadata meta(
        ZarrDataType::parse(ZarrJson::string(object.value(key("dtype")), kFile, key("dtype"))),
        ZarrCodec::parse(object.value(key("compressor"))));
    meta.shape_ = ZarrJson::integers(object.value(key("shape")), kFile, key("shape"), 1, kMaxExtent,
                                     kMinAxes, kMaxAxes);
    // The shape's axis count is passed as both the least and the greatest length, so that there is
    // one chunk extent per axis; chunkGrid() indexes both lists with the same axis.
    meta.chunks_ = ZarrJson::integers(object.value(key("chunks")), kFile, key("chunks"), 1,
                                      kMaxExtent, int(meta.shape_.size()), int(meta.shape_.size()));
    const QJsonValue order = object.value(key("order"));
    // toString() gives an empty string for a missing key or a non-string, which then fails the
    // comparison.
    const QString orderText = order.toString();
    if (orderText != QLatin1String("C") && orderText != QLatin1String("F"))
        throw ZarrError(QStringLiteral("“.zarray”: order %1 is neither \"C\" nor \"F\"")
                            .arg(ZarrJson::shown(order)));
    meta.fortranOrder_ = orderText == QLatin1String("F");
    const QJsonValue separator = object.value(key("dimension_separator"));
    // Without the key the member's default "." stands. An explicit null is not undefined, and is
    // refused.
    if (!separator.isUndefined()) {
        const QString mark = separator.toString();
        if (mark != QLatin1String(".") && mark != QLatin1String("/"))
            throw ZarrError(QStringLiteral("“.zarray”: dimension_separator %1 is neither \".\" "
                                           "nor \"/\"")
                                .arg(ZarrJson::shown(separator)));
        meta.separator_ = mark.at(0);
    }
    meta.fillValue_ = parseFillValue(object.value(key("fill_value")));
    meta.checkFillValue();
    meta.checkSizes();
    return meta;
}

// Floating types take whatever parseFillValue() returned, NaN and infinities included. An integer
// type needs a whole number in its range, because ZarrChunkCopy::fill() casts the value to that
// type, and such a cast is undefined in C++ when the value does not fit.
void ZarrArrayMetadata::checkFillValue() const
{
    if (dataType_.floating())
        return;
    // The limits of the integer types, for a fill value that must be one.
    const bool isSigned = dataType_.kind() == ZarrDataType::Kind::Int16 ||
                          dataType_.kind() == ZarrDataType::Kind::Int32;
    // For int16, 16 bits give -32768 to 32767; for uint8, 8 bits give 0 to 255. Doubles hold these
    // limits exactly.
    const double bits = double(8 * dataType_.size());
    const double low = isSigned ? -std::exp2(bits - 1) : 0.0;
    const double high = isSigned ? std::exp2(bits - 1) - 1 : std::exp2(bits) - 1;
    // The range test is written as a negation so that NaN, which fails every comparison, is
    // refused as well. A value such as 1.5 passes the range and fails the truncation test.
    if (!(fillValue_ >= low && fillValue_ <= high) || fillValue_ != std::trunc(fillValue_))
        throw ZarrError(QStringLiteral("“.zarray”: fill_value %1 is no value of dtype %2")
                            .arg(fillValue_)
                            .arg(dataType_.text()));
}

void ZarrArrayMetadata::checkSizes() const
{
    // Each factor is below 2^40 and the running product is checked against
    // its bound before the next multiplication, so none overflows.
    std::uint64_t elements = 1;
    for (std::int64_t c : chunks_) {
        elements *= std::uint64_t(c);
        if (elements * dataType_.size() > kMaxChunkBytes)
            throw ZarrError(QStringLiteral("“.zarray”: chunks %1 make chunks of more than %2 "
                                           "bytes")
                                .arg(listText(chunks_))
                                .arg(kMaxChunkBytes));
    }
    std::uint64_t count = 1;
    for (int axis = 0; axis < axisCount(); ++axis) {
        count *= std::uint64_t(chunkGrid(axis));
        if (count > kMaxChunkCount)
            throw ZarrError(QStringLiteral("“.zarray”: shape and chunks make more than %1 chunks")
                                .arg(kMaxChunkCount));
    }
}

std::int64_t ZarrArrayMetadata::chunkGrid(int axis) const
{
    // Integer division rounded up: a shape of 100 in chunks of 32 gives 131 / 32 = 4, the last
    // chunk being only partly inside the array.
    return (shape_[std::size_t(axis)] + chunks_[std::size_t(axis)] - 1) /
           chunks_[std::size_t(axis)];
}

std::uint64_t ZarrArrayMetadata::chunkCount() const
{
    std::uint64_t count = 1;
    for (int axis = 0; axis < axisCount(); ++axis)
        count *= std::uint64_t(chunkGrid(axis));
    return count;
}

// Counts a whole chunk, also for one at the edge: chunks of 64, 64 and 32 give 131072 elements.
std::uint64_t ZarrArrayMetadata::chunkElements() const
{
    std::uint64_t elements = 1;
    for (std::int64_t c : chunks_)
        elements *= std::uint64_t(c);
    return elements;
}

// The index is used as given: neither its length nor its values are compared with the grid, so the
// caller keeps each below chunkGrid() of its axis.
QString ZarrArrayMetadata::chunkKey(const std::vector<std::int64_t>& index) const
{
    QString text;
    for (std::size_t axis = 0; axis < index.size(); ++axis) {
        if (axis > 0)
            text += separator_;
        text += QString::number(index[axis]);
    }
    return text;
}
