#pragma once

#include <QString>
#include <cstddef>

// A Zarr v2 `dtype` Quenfar reads: "|u1", "<u2", ">u2", "<i2", ">i2",
// "<u4", "<i4", "<f4", "<f8" (and the other byte order of each, which
// numpy writes just as well).
class ZarrDataType {
public:
    enum class Kind { UInt8, UInt16, Int16, UInt32, Int32, Float32, Float64 };

    // Throws ZarrError naming the text when it is none of the above.
    static ZarrDataType parse(const QString& text);

    Kind kind() const { return kind_; }
    std::size_t size() const { return size_; }
    // Whether the stored bytes are big-endian; false for one-byte types.
    bool bigEndian() const { return bigEndian_; }
    // At most 16 bits: every value fits a 16-bit word, so a reading can
    // keep it there and map it afterwards through a table.
    bool narrow() const { return size_ <= 2; }
    bool floating() const { return kind_ == Kind::Float32 || kind_ == Kind::Float64; }
    // The name the intensity mapping's text uses ("uint16", "float32").
    QString name() const;
    // How numpy writes it ("<u2", "|u1").
    QString text() const;

private:
    ZarrDataType(Kind kind, std::size_t size, bool bigEndian)
        : kind_(kind), size_(size), bigEndian_(bigEndian)
    {
    }

    Kind kind_;
    std::size_t size_;
    bool bigEndian_;
};
