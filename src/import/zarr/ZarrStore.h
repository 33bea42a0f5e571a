#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

// The files of a Zarr store on disk, read as untrusted: a file is read only
// when, links followed, it lies inside the store's folder and is a regular
// file of at most the size the caller allows. A FIFO or device is refused
// from its status, before it is opened (and it is opened without blocking
// and without following a link that appeared since). Safe to read from
// several threads at once.
class ZarrStore {
public:
    static constexpr std::size_t kMaxMetadataBytes = std::size_t(16) << 20;

    // The store whose folder is `folder`; throws ZarrError when it is none.
    explicit ZarrStore(const QString& folder);

    // The store's folder, links resolved.
    const QString& folder() const { return folder_; }

    // Whether the file `relative` (to the folder, "/"-separated) exists.
    bool contains(const QString& relative) const;
    // A metadata file ("0/.zarray"), or nothing when it is absent.
    std::optional<QByteArray> readMetadata(const QString& relative) const;
    // A chunk's file into `buffer` (grown when needed, never shrunk), its
    // length in `*size`; false when the chunk is absent. Throws ZarrError
    // naming the key when the file lies outside the store, is no regular
    // file, is longer than `maxBytes` or cannot be read.
    bool readChunk(const QString& relative, std::size_t maxBytes, std::vector<char>& buffer,
                   std::size_t* size) const;

private:
    QString folder_;
    QByteArray folderBytes_; // folder_ encoded, with a trailing "/"
};
