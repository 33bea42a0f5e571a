#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One DICOM file's elements, walked from its bytes without GDCM's parser:
// every element's length is checked against its sequence, its item and the
// file, sequences are followed to their ends, each public element's value
// representation is checked against GDCM's dictionary, and PixelData is
// stepped over (its fragments counted; of RLE the 64-byte header of each
// read, nothing else). GDCM's own parser asserts on a file cut short in its
// header, and on an element of another representation than its
// dictionary's, and allocates what a damaged length announces, so no file
// goes to GDCM before it has been walked whole here.
//
// Only the values of the elements that describe the image and its place
// are kept (kept()), at the top level and inside the functional group
// sequences of multi-frame files; others are stepped over.
class DicomFile {
public:
    static constexpr std::uint32_t kPixelData = 0x7FE00010;
    static constexpr int kMaxDepth = 16;

    // A path into nested sequences: (sequence tag, item index) pairs from
    // the top level down.
    using Path = std::vector<std::pair<std::uint32_t, int>>;

    // Where PixelData is, and what its structure holds.
    struct PixelData {
        std::uint64_t offset = 0; // of its value
        // Its length; none for encapsulated (compressed) data.
        std::optional<std::uint64_t> length;
        std::uint64_t fragments = 0;     // encapsulated: items after the offset table
        std::uint64_t fragmentBytes = 0; // their lengths summed
        std::uint64_t offsetTableBytes = 0;
        // RLE, whose decoder in GDCM trusts the header of each frame's
        // fragment: each fragment's length and its first 64 bytes.
        std::vector<std::pair<std::uint64_t, QByteArray>> rleFragments;
    };

    // Walks the file. Throws VolumeImportError (unreadable) naming what is
    // wrong and where: "the file is cut short: …", "the file is damaged:
    // …", or that it is no DICOM file.
    static DicomFile read(const QString& path);

    // Whether elements with `tag` are kept (inside the functional groups,
    // or at the top level).
    static bool kept(std::uint32_t tag);

    // The value of `tag` at `path` (the top level by default) as stored;
    // nothing when the element is absent.
    std::optional<QByteArray> value(std::uint32_t tag, const Path& path = {}) const;
    // Items of the sequence `tag` at `path`; 0 when it is absent.
    int items(std::uint32_t tag, const Path& path = {}) const;

    const std::optional<PixelData>& pixelData() const { return pixelData_; }
    // The last element of the top level: a file cut at an element's end
    // before PixelData still walks whole.
    std::uint32_t lastTag() const { return lastTag_; }
    const QString& transferSyntax() const { return transferSyntax_; }
    bool bigEndian() const { return bigEndian_; }
    std::uint64_t size() const { return size_; }

private:
    friend class DicomWalk; // fills in what it walks

    static std::string key(std::uint32_t tag, const Path& path);

    std::map<std::string, QByteArray> values_;
    std::map<std::string, int> items_;
    std::optional<PixelData> pixelData_;
    QString transferSyntax_;
    bool bigEndian_ = false;
    std::uint64_t size_ = 0;
    std::uint32_t lastTag_ = 0;
};
