#pragma once

#include "Bzip2.h"
#include "SourceIntensities.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class DatasetSelection;
class FileChooser;
class ResourceLocator;

// Where the loader takes the volume from: index 0 and 1 of the dataset
// setting name the two built-in datasets, 2 or more a file that the user
// picks. The block it yields is not yet validated.
class VolumeSource {
public:
    enum class Origin { BuiltIn, ChosenFile };

    struct Block {
        QByteArray bytes; // empty when the source could not be read
        Origin origin = Origin::BuiltIn;
        QString path;                                   // the file read, or empty
        std::array<float, 3> spacing{1.0f, 1.0f, 1.0f}; // as the file says (Volume::spacing)
        // How a file of another format was mapped; none for .dat files.
        std::optional<SourceIntensities> intensities;
        // Keeps `bytes` when Qt does not own them (Volume::fromBlock).
        std::shared_ptr<const void> blockOwner;
    };

    // What a reader of another format answers: the volume as a .dat block,
    // its voxel spacing and the mapping of its intensities.
    struct OtherFormatVolume {
        QByteArray block;
        std::array<float, 3> spacing{1.0f, 1.0f, 1.0f};
        SourceIntensities intensities;
        std::shared_ptr<const void> blockOwner; // of the block's bytes, when Qt does not own them
    };

    // A reader of the formats beyond .dat, which live in a library above the
    // core (ITK's readers): it takes the paths it claims and answers with
    // the volume, read with the window when one is given, or answers nothing
    // and leaves the path to the .dat reader. It throws what readFile
    // documents, and VolumeReadCancelled once `stop` is asked.
    using OtherFormatReader = std::function<std::optional<OtherFormatVolume>(
        const QString& path, const std::optional<IntensityWindow>& window, std::stop_token stop)>;

    // What readFile is asked besides the path, and what it found beside the
    // bytes.
    struct FileDetails {
        std::optional<IntensityWindow> window;          // asked: for other formats
        std::stop_token stop;                           // asked: for other formats
        std::array<float, 3> spacing{1.0f, 1.0f, 1.0f}; // found: 1 × 1 × 1 for .dat
        std::optional<SourceIntensities> intensities;   // found: other formats only
        // Found: what keeps the returned bytes when Qt does not own them
        // (memory shared with the reader process); hold it as long as the
        // bytes. Without details such bytes are copied.
        std::shared_ptr<const void> blockOwner;
    };

    static constexpr int kFirstFileIndex = 2;
    static constexpr int kCancelFallbackIndex = 1;

    // Whether `path` names a file of the viewer's own format: ".dat" or
    // ".dat.bz2", case aside.
    static bool isDatPath(const QString& path);

    // Whether `path` goes to the installed other-format reader rather than
    // the .dat reader.
    static bool isOtherFormatPath(const QString& path);

    // Resource name of a built-in dataset (index 0 or 1), of type "dat.bz2".
    static QString builtInName(int index);
    static QString builtInType() { return QStringLiteral("dat.bz2"); }

    // Reads a whole volume file, inflating it when its path ends with "bz2".
    // Throws VolumeFormatError, with the reason as its detail, when the file
    // cannot be read or is not a regular file, and when its length is not
    // the one its header announces (found before the whole is read, or
    // inflated); NamedException when a compressed file does not inflate;
    // VolumeMemoryError when the announced volume cannot be held.
    // With an other-format reader installed, the paths it claims go to it
    // first, with the window `details` asks for; `details` receives the
    // spacing and the mapping found.
    static QByteArray readFile(const QString& path, const InflationProgress& progress = {},
                               FileDetails* details = nullptr);

    // Installs the reader for every later readFile (and so for every chosen
    // file), with the test of the paths it takes; empty functions remove
    // it. Set once at start-up, before any volume is read: it is not
    // guarded for threads.
    static void setOtherFormatReader(OtherFormatReader reader,
                                     std::function<bool(const QString&)> claims);

    // Runs the choice: a file chooser for an index of 2 or more (a cancel
    // selects index 1 silently; the file is read with the window that came
    // with the answer), then, for index 0 or 1, the built-in
    // resource, always inflated. Throws NamedException when inflation fails;
    // the selection is then unchanged.
    // `progress` follows the inflation of a chosen file; `chosenPath`, when
    // given, receives the file the user chose as soon as it is chosen, so
    // that a failure can name it.
    // read() in its two steps, for a caller that reads a chosen file
    // elsewhere (on another thread): the file the selection names, asked of
    // the chooser (a cancel selects index 1 silently and gives nothing),
    // with the window of the answer; nothing for a built-in dataset.
    struct Choice {
        QString path;
        std::optional<IntensityWindow> window;
    };
    static std::optional<Choice> chooseFile(DatasetSelection& selection, FileChooser& chooser);
    // The chosen file's block, read as readFile reads it; `stop` reaches the
    // other-format reader.
    static Block readChosen(const Choice& choice, const InflationProgress& progress = {},
                            std::stop_token stop = {});

    static Block read(DatasetSelection& selection, FileChooser& chooser,
                      const ResourceLocator& resources, const InflationProgress& progress = {},
                      QString* chosenPath = nullptr);

    // The whole file, or nothing when it cannot be read or is not a regular
    // file. An empty file is a
    // block of length 0, which is not the same: a compressed one still goes to
    // the inflater and fails there.
    static std::optional<QByteArray> readWholeFile(const QString& path);

private:
    struct OtherFormat {
        OtherFormatReader read;
        std::function<bool(const QString&)> claims;
    };
    static OtherFormat& otherFormat();
    static QByteArray readPlainFile(const QString& path);
    static QByteArray inflateVolume(const QByteArray& compressed,
                                    const InflationProgress& progress);
};
