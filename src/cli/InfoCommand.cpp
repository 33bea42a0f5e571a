/*
 * Loads a volume and prints its extents and statistics as one JSON object, with more keys for an
 * imported one. parse settles whether a built-in dataset or a file is meant, and run then takes
 * either the import through ReaderProcess or a plain block through Volume::fromBlock. Both ways
 * meet in describe, and describeImport appends to the same writer, so the common keys come first.
 * All of this runs inside VolumeFailure::report, and standard output is touched only once it has
 * succeeded.
 */
#include "InfoCommand.h"

#include "Bzip2.h"
#include "ImportFormats.h"
#include "ImportedVolume.h"
#include "JsonWriter.h"
#include "ReaderProcess.h"
#include "RealText.h"
#include "ResourceLocator.h"
#include "Volume.h"
#include "VolumeFailure.h"
#include "VolumeSource.h"
#include "WindowOption.h"

#include <QTextStream>
#include <cmath>
#include <optional>

namespace {

struct Options {
    // When set, path is empty and window unset, because parse returns as soon as it has read the
    // dataset. run relies on this to choose the source.
    std::optional<int> dataset;
    QString path;
    std::optional<std::pair<double, double>> window;
};

// A file that can't be read gives an empty array, not an error of its own; the caller hands it to
// Volume::fromBlock like any other block.
QByteArray readDataset(int index)
{
    const QString path = ResourceLocator::forApplication().find(VolumeSource::builtInName(index),
                                                                VolumeSource::builtInType());
    const std::optional<QByteArray> compressed = VolumeSource::readWholeFile(path);
    return compressed ? bunzip2(*compressed) : QByteArray();
}

// The keys both kinds of volume have. The spacing must be set on `volume` before the call, since
// the sizes are printed as they are found here. The writer is returned still open, so that more
// keys can follow before toString closes the object.
JsonWriter describe(const Volume& volume)
{
    const VolumeStatistics& s = volume.statistics();
    JsonWriter json;
    json.integer(QStringLiteral("x"), volume.x())
        .integer(QStringLiteral("y"), volume.y())
        .integer(QStringLiteral("z"), volume.z())
        .number(QStringLiteral("size_max"), s.size_max)
        .number(QStringLiteral("size_min"), s.size_min)
        .number(QStringLiteral("size_x"), s.size_x)
        .number(QStringLiteral("size_y"), s.size_y)
        .number(QStringLiteral("size_z"), s.size_z)
        .number(QStringLiteral("maxsum"), s.maxsum);
    return json;
}

// What only an imported volume has: its spacing, pixel type, the mapping
// that made its intensities and where they came from, and for a file that
// states where it lies in the patient the letters of its axes and its
// direction cosines (rows of the matrix whose columns are its axes in LPS).
void describeImport(const ImportedVolume& imported, JsonWriter& json)
{
    const std::array<float, 3>& s = imported.spacing();
    const IntensityMapping& m = imported.mapping();
    // Arrays and the nested object go in through raw because they are JSON already; string would
    // quote them into text. "from" is the range of source values that is mapped onto "to".
    json.raw(QStringLiteral("spacing"),
             QStringLiteral("[%1, %2, %3]")
                 .arg(RealText::fromFloat(s[0]), RealText::fromFloat(s[1]),
                      RealText::fromFloat(s[2])))
        .string(QStringLiteral("sourceType"), imported.sourceType())
        .raw(QStringLiteral("mapping"),
             JsonWriter()
                 .raw(QStringLiteral("from"),
                      QStringLiteral("[%1, %2]")
                          .arg(RealText::fromDouble(m.low()), RealText::fromDouble(m.high())))
                 .raw(QStringLiteral("to"),
                      QStringLiteral("[0, %1]").arg(IntensityMapping::kMaxIntensity))
                 .string(QStringLiteral("text"), m.text())
                 .toString());
    // The unit of the source values, when the file names one ("HU").
    if (!imported.source().unit.isEmpty())
        json.string(QStringLiteral("unit"), imported.source().unit);
    json.string(QStringLiteral("source"), imported.source().description)
        .integer(QStringLiteral("timePoints"), imported.source().timePoints)
        .integer(QStringLiteral("timePointsRead"), imported.source().timePointsRead);
    // The key is left out altogether when the source has no level, so a reader of the JSON must
    // not count on it.
    if (const std::optional<PyramidLevel>& level = imported.source().level) {
        QStringList shapes;
        // Each shape becomes an array of its own inside "shapes": levels of 64, 64, 32 and 32, 32,
        // 16 give [[64, 64, 32], [32, 32, 16]].
        for (const std::array<std::int64_t, 3>& shape : level->shapes)
            shapes << QStringLiteral("[%1, %2, %3]").arg(shape[0]).arg(shape[1]).arg(shape[2]);
        JsonWriter levelJson;
        levelJson.integer(QStringLiteral("index"), level->index)
            .integer(QStringLiteral("count"), level->count)
            .string(QStringLiteral("text"), level->text)
            .raw(QStringLiteral("shapes"),
                 QLatin1Char('[') + shapes.join(QStringLiteral(", ")) + QLatin1Char(']'));
        if (!level->note.isEmpty())
            levelJson.string(QStringLiteral("note"), level->note);
        json.raw(QStringLiteral("level"), levelJson.toString());
    }
    if (const std::optional<PatientSpace>& patient = imported.source().patient) {
        // NIfTI's quaternions leave rounding dust of 1e-19 where a cosine is
        // 0: printed as 0, as it is meant (adding 0.0 also makes −0 plain).
        const auto cosine = [&](std::size_t i) {
            const double v = patient->fileDirection[i];
            return RealText::fromDouble(std::abs(v) < 1e-12 ? 0.0 : v + 0.0);
        };
        QStringList rows;
        // The nine cosines lie row after row, so row r starts at 3 * r: row 1 takes elements 3, 4
        // and 5.
        for (std::size_t r = 0; r < 3; ++r)
            rows << QStringLiteral("[%1, %2, %3]")
                        .arg(cosine(3 * r), cosine(3 * r + 1), cosine(3 * r + 2));
        json.string(QStringLiteral("orientation"), patient->fileOrientation)
            .raw(QStringLiteral("direction"),
                 QLatin1Char('[') + rows.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
}

std::optional<Options> parse(const QStringList& args)
{
    Options o;
    // The dataset form stands alone. With anything more, as in "--dataset 0 --window 1,2", the
    // loop below meets "--dataset" and refuses it.
    if (args.size() == 2 && args[0] == QStringLiteral("--dataset")) {
        // Compared as text, so that "01", which toInt would read as 1, is refused.
        if (args[1] != QStringLiteral("0") && args[1] != QStringLiteral("1"))
            return std::nullopt;
        o.dataset = args[1].toInt();
        return o;
    }
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String(WindowOption::kName) && i + 1 < args.size() && !o.window) {
            // The increment consumes the value, so "-100,300" isn't taken for the path on the next
            // turn. A second --window fails the test above and is refused.
            o.window = WindowOption::parse(args[++i]);
            if (!o.window)
                return std::nullopt;
        } else if (!args[i].startsWith(QStringLiteral("--")) && o.path.isEmpty()) {
            o.path = args[i];
        } else {
            return std::nullopt;
        }
    }
    // Reached without a path when there are no arguments, when only --window is given, or when the
    // path is an empty string.
    if (o.path.isEmpty())
        return std::nullopt;
    return o;
}

} // namespace

int InfoCommand::run(const QStringList& args)
{
    const std::optional<Options> o = parse(args);
    // Only a path is put to ImportFormats; a built-in dataset is never an import, which also rules
    // out a window for it.
    const bool imported = o && !o->dataset && ImportFormats::claims(o->path);
    if (!o || (o->window && !imported)) {
        QTextStream(stderr) << "usage: quenfar-cli info VOLUME [--window LOW,HIGH] | quenfar-cli "
                               "info --dataset 0|1\n"
                               "(--window applies to the formats read through ITK)\n";
        return 2;
    }
    QString json;
    const bool loaded = VolumeFailure::report([&] {
        if (imported) {
            ImportOptions options;
            options.window = o->window;
            // Only text leaves the callback, so nothing of the imported volume has to outlive this
            // branch, unlike in the convert command.
            const ImportedVolume volume = ReaderProcess::read(o->path, options);
            // The sizes are those the box is drawn with: physical ones.
            Volume shown = volume.volume();
            // Set on a separate Volume before describe reads the statistics; describeImport still
            // gets the import itself, for its source and mapping.
            shown.setSpacing(volume.spacing());
            JsonWriter writer = describe(shown);
            describeImport(volume, writer);
            json = writer.toString();
        } else {
            json = describe(Volume::fromBlock(o->dataset ? readDataset(*o->dataset)
                                                         : VolumeSource::readFile(o->path)))
                       .toString();
        }
    });
    if (!loaded)
        return 1;
    QTextStream(stdout) << json << '\n';
    return 0;
}
