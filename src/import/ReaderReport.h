#pragma once

#include "ImportedVolume.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

// What the reader process says of its reading, on its result pipe: the
// volume's description (its voxels are in the shared memory beside it), or
// the reason it gave none. One JSON object. The application reads it from a
// process that a hostile file may have taken over, so decoding checks every
// field and a report that is not well formed is no report.
class ReaderReport {
public:
    // The importer's refusals, by the exception that carries each.
    enum class Refusal { Unreadable, Unsupported, Format, Memory };

    struct Volume {
        std::array<std::uint16_t, 3> extents{};
        std::array<float, 3> spacing{1.0f, 1.0f, 1.0f};
        QString sourceType;
        IntensityMapping::Kind kind = IntensityMapping::Kind::AsStored;
        double low = 0.0;
        double high = 0.0;
        // The data's own range, of data kept as stored (its text names it).
        double dataLow = 0.0;
        double dataHigh = IntensityMapping::kMaxIntensity;
        ImportedVolume::Source source;
    };
    struct Refused {
        Refusal refusal = Refusal::Unreadable;
        QString detail;                         // the exception's detail, or its message
        std::array<std::uint16_t, 3> extents{}; // of a volume too large for memory
    };
    using Content = std::variant<Volume, Refused>;

    static QByteArray encode(const Content& content);
    // Nothing when the bytes are not a report as encode writes it.
    static std::optional<Content> decode(const QByteArray& bytes);

    // The description of an imported volume (its block aside).
    static Volume describe(const ImportedVolume& imported);
    // The exception the refusal stands for, thrown.
    [[noreturn]] static void rethrow(const Refused& refused);
};
