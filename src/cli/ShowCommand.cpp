/*
 * Prints a document's settings, editor points and named volume as one JSON object, or with --plist
 * the document's own serialised bytes. run fills a single DocumentModel from the path, or leaves
 * it as constructed for --new, and passes it to describe or writePlist, which only read it.
 * describe builds the object from the settings table and nests the point lists made by editorJson,
 * pointsJson and coordinateJson. Messages go to standard error, so standard output carries nothing
 * but the result.
 */
#include "ShowCommand.h"

#include "DocumentError.h"
#include "DocumentFormat.h"
#include "DocumentModel.h"
#include "DocumentReader.h"
#include "JsonWriter.h"
#include "RealText.h"
#include "SettingsSet.h"

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

struct Options {
    bool plist = false;
    bool fresh = false; // --new
    QString path;
};

// Flags may come in any order and may be repeated; a second path is refused.
std::optional<Options> parseOptions(const QStringList& args)
{
    Options o;
    for (const QString& a : args) {
        if (a == QStringLiteral("--plist"))
            o.plist = true;
        else if (a == QStringLiteral("--new"))
            o.fresh = true;
        else if (!a.startsWith(QStringLiteral("--")) && o.path.isEmpty())
            o.path = a;
        else
            return std::nullopt;
    }
    // Exactly one of --new and a path is needed. With both, true equals true; with neither, false
    // equals false; either way the arguments are refused.
    if (o.fresh == !o.path.isEmpty())
        return std::nullopt;
    return o;
}

// An integer coordinate is printed as an integer and a real one as a real, so the output shows
// which kind the document holds. JSON has no infinity or NaN, hence null for those.
QString coordinateJson(const PointCoordinate& c)
{
    if (!c.isReal())
        return QString::number(c.integerValue());
    return std::isfinite(c.realValue()) ? RealText::fromDouble(c.realValue())
                                        : QStringLiteral("null");
}

QString pointsJson(const TransferFunction::PointList& points)
{
    QString json = QStringLiteral("[");
    for (const TransferFunctionPoint& p : points) {
        // Anything beyond the opening bracket means a point came before, so commas fall only
        // between points and an empty list gives "[]".
        if (json.size() > 1)
            json += QStringLiteral(", ");
        json += JsonWriter()
                    .raw(QStringLiteral("x"), coordinateJson(p.x))
                    .raw(QStringLiteral("y"), coordinateJson(p.y))
                    .number(QStringLiteral("r"), p.color.r)
                    .number(QStringLiteral("g"), p.color.g)
                    .number(QStringLiteral("b"), p.color.b)
                    .number(QStringLiteral("a"), p.color.a)
                    .toString();
    }
    return json + QLatin1Char(']');
}

// An editor's points, or null when the file it was read from has no entry
// for that editor (the editor then keeps its default points).
QString editorJson(const DocumentModel& doc, const QString& key, const TransferFunction& tf)
{
    // Without an initDict there is no file entry to look for, and the points are printed as they
    // stand.
    if (doc.initDict() && !doc.initDict()->find(key))
        return QStringLiteral("null");
    return pointsJson(*tf.points());
}

QString describe(const DocumentModel& doc)
{
    JsonWriter json;
    for (const SettingDescriptor& d : settingsTable()) {
        // An integer setting may have no intField and is then printed as 0. The other branch has
        // no such check, so a table entry that isn't an integer must have its sliderField set.
        if (d.isInteger())
            json.integer(d.key(), d.intField ? doc.settings().*d.intField : 0);
        else
            json.number(d.key(), doc.settings().*d.sliderField);
    }
    json.raw(DocumentFormat::key2D(),
             editorJson(doc, DocumentFormat::key2D(), doc.transferFunction2DView()));
    json.raw(DocumentFormat::key3D(),
             editorJson(doc, DocumentFormat::key3D(), doc.transferFunction3DView()));
    // The volume file a document names: where it was found, or where it
    // was when the document was saved.
    const VolumeChoice& volume = doc.volume();
    // A file choice without candidates names no file, and all the volume keys are left out.
    if (volume.isFile() && !doc.storedVolumeCandidates().isEmpty()) {
        // Printed as 1 or 0, as JsonWriter has no boolean.
        const bool found = !doc.storedVolumeFile().isEmpty();
        json.string(QStringLiteral("volumeFile"), volume.path());
        json.integer(QStringLiteral("volumeFileFound"), found ? 1 : 0);
        if (const std::optional<IntensityWindow>& mapping = volume.window())
            json.raw(QStringLiteral("volumeMapping"),
                     QStringLiteral("[%1, %2]")
                         .arg(RealText::fromDouble(mapping->first),
                              RealText::fromDouble(mapping->second)));
    }
    return json.toString();
}

void printError(const DocumentError& error)
{
    QTextStream(stderr) << error.description << ": " << error.failureReason << '\n';
}

bool readDocument(const QString& path, DocumentModel& doc)
{
    QString error;
    if (DocumentReader::read(path, doc, &error))
        return true;
    // The reader's own refusals come as they are; a file that cannot be
    // read at all says which.
    QTextStream(stderr) << (error.startsWith(QLatin1String("cannot read "))
                                ? QStringLiteral("quenfar-cli: ")
                                : QString())
                        << error << '\n';
    return false;
}

int writePlist(const DocumentModel& doc)
{
    DocumentError error;
    const std::optional<QByteArray> bytes = doc.dataOfType(QString(), &error);
    if (!bytes) {
        printError(error);
        return 1;
    }
    // Written with fwrite, not through a text stream, so that the bytes reach the output
    // unchanged.
    const bool ok =
        std::fwrite(bytes->constData(), 1, bytes->size(), stdout) == std::size_t(bytes->size());
    // The flush comes first and runs even after a short write. Buffered output may fail only here,
    // on a full disk for instance, so status 0 needs both the full count and a good flush.
    return std::fflush(stdout) == 0 && ok ? 0 : 1;
}

} // namespace

int ShowCommand::run(const QStringList& args)
{
    const std::optional<Options> options = parseOptions(args);
    if (!options) {
        QTextStream(stderr)
            << "usage: quenfar-cli show [--plist] DOCUMENT | quenfar-cli show [--plist] --new\n";
        return 2;
    }
    DocumentModel doc;
    // With --new the read is skipped, and the model's initial state is what gets printed.
    if (!options->fresh && !readDocument(options->path, doc))
        return 1;
    if (options->plist)
        return writePlist(doc);
    QTextStream(stdout) << describe(doc) << '\n';
    return 0;
}
