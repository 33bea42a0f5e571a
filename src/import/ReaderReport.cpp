/*
 * Translates between the outcome of an import and the short JSON object that carries it from one
 * process to another. On the sending side describe gathers what is to be told about a volume,
 * without its voxels, and encode writes that or a refusal under a single top-level key. On the
 * receiving side decode treats the bytes as unproven: types, ranges and whole numbers are checked
 * before a value is converted, and one bad field makes the whole report nothing. A decoded refusal
 * becomes an exception again in rethrow. A key added to encode needs its check in volumeOf or
 * refusedOf, or it is silently ignored.
 */
#include "ReaderReport.h"

#include "PatientOrientation.h"
#include "VolumeHeader.h"
#include "VolumeImportError.h"
#include "VolumeMemoryError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// These words are the format itself: encode writes them and decode looks them up in the same rows.
// A new Refusal needs a row here, otherwise it is written as an empty string, which decode
// rejects.
constexpr std::pair<ReaderReport::Refusal, const char*> kRefusals[] = {
    {ReaderReport::Refusal::Unreadable, "unreadable"},
    {ReaderReport::Refusal::Unsupported, "unsupported"},
    {ReaderReport::Refusal::Format, "format"},
    {ReaderReport::Refusal::Memory, "memory"},
};
constexpr std::pair<IntensityMapping::Kind, const char*> kKinds[] = {
    {IntensityMapping::Kind::AsStored, "asStored"},
    {IntensityMapping::Kind::DataRange, "dataRange"},
    {IntensityMapping::Kind::Window, "window"},
};

// The empty string for a value without a row matches no name when it is read back.
template <class E, std::size_t N>
const char* nameOf(const std::pair<E, const char*> (&names)[N], E value)
{
    for (const auto& [v, name] : names)
        if (v == value)
            return name;
    return "";
}

// The comparison is exact, case included. A value that is missing or not a string reads as an
// empty string and so finds no row.
template <class E, std::size_t N>
std::optional<E> valueOf(const std::pair<E, const char*> (&names)[N], const QJsonValue& json)
{
    for (const auto& [v, name] : names)
        if (json.toString() == QLatin1String(name))
            return v;
    return std::nullopt;
}

QJsonArray extentsJson(const std::array<std::uint16_t, 3>& e)
{
    return QJsonArray{int(e[0]), int(e[1]), int(e[2])};
}

// Zero is let through here; volumeOf rejects it for a volume, while a memory refusal may carry it.
std::optional<std::array<std::uint16_t, 3>> extentsOf(const QJsonValue& json)
{
    const QJsonArray a = json.toArray();
    if (a.size() != 3)
        return std::nullopt;
    std::array<std::uint16_t, 3> e{};
    for (int d = 0; d < 3; ++d) {
        // A missing or non-numeric entry becomes -1 and fails the range. The range is asked in the
        // positive and negated, so that NaN fails as well, and the conversion below only sees
        // whole numbers that fit: 512 passes, 512.5 and 65536 do not.
        const double v = a[d].toDouble(-1);
        if (!(v >= 0 && v <= 65535) || v != std::floor(v))
            return std::nullopt;
        e[d] = std::uint16_t(v);
    }
    return e;
}

bool isFiniteNumber(const QJsonValue& json)
{
    return json.isDouble() && std::isfinite(json.toDouble());
}

// The time points read, written only for a 4D image read whole: then all
// of them, one block each in the memory. A note says why only the first was.
bool timePointsOf(const QJsonObject& o, ImportedVolume::Source& source)
{
    // Reads source.timePoints, so volumeOf must have set it before the call.
    const QJsonValue read = o[u"timePointsRead"];
    const QJsonValue note = o[u"timeNote"];
    if (!(note.isUndefined() || note.isString()))
        return false;
    source.timeNote = note.toString();
    // Without the key timePointsRead keeps the value it started with.
    if (read.isUndefined())
        return true;
    // With 12 time points only a timePointsRead of 12 is accepted, not 5, and not together with a
    // note, which would contradict it. A single time point must not carry the key at all.
    if (!read.isDouble() || read.toDouble() != double(source.timePoints) || source.timePoints < 2 ||
        !source.timeNote.isEmpty())
        return false;
    source.timePointsRead = source.timePoints;
    return true;
}

// All or nothing: exactly `count` finite numbers, or no result. Anything that is not an array
// reads as an empty one and fails on the count, so callers may copy the result into arrays of that
// fixed size.
std::optional<std::vector<double>> finiteNumbers(const QJsonValue& json, qsizetype count)
{
    const QJsonArray a = json.toArray();
    if (a.size() != count)
        return std::nullopt;
    std::vector<double> numbers;
    for (const QJsonValue& v : a) {
        if (!isFiniteNumber(v))
            return std::nullopt;
        numbers.push_back(v.toDouble());
    }
    return numbers;
}

// `patient` must hold a value; encode asks before it calls.
QJsonValue patientJson(const std::optional<PatientSpace>& patient)
{
    QJsonArray origin, direction;
    for (const double v : patient->origin)
        origin.append(v);
    for (const double v : patient->fileDirection)
        direction.append(v);
    return QJsonObject{{QStringLiteral("origin"), origin},
                       {QStringLiteral("direction"), direction}};
}

// Only the origin and the direction are believed; the letters and the
// obliquity are the direction's, worked out here. A direction that is no
// orientation (PatientOrientation::problem) is no report: the importer
// drops such an orientation itself.
bool readPatient(const QJsonValue& json, std::optional<PatientSpace>* patient)
{
    // No key is a valid report of a volume without patient space, so `patient` is left as it was.
    // False is kept for a key that is there but wrong.
    if (json.isUndefined())
        return true;
    const std::optional<std::vector<double>> origin = finiteNumbers(json[u"origin"], 3);
    const std::optional<std::vector<double>> direction = finiteNumbers(json[u"direction"], 9);
    if (!json.isObject() || !origin || !direction)
        return false;
    // Nine numbers are certain here, finiteNumbers having counted them, so the copy fits.
    PatientOrientation::Direction d{};
    std::copy(direction->begin(), direction->end(), d.begin());
    if (PatientOrientation::problem(d))
        return false;
    // Worked out only after problem() has found nothing. `patient` is written at the very end, so
    // a failed call leaves it untouched.
    const PatientOrientation orientation = PatientOrientation::nearest(d);
    PatientSpace space;
    std::copy(origin->begin(), origin->end(), space.origin.begin());
    space.fileDirection = d;
    space.fileOrientation = orientation.code();
    space.obliqueDegrees = orientation.obliqueDegrees();
    *patient = space;
    return true;
}

QJsonValue levelJson(const PyramidLevel& level)
{
    // Sides go out as doubles, which hold whole numbers exactly up to 2^53, about 9.007e15. The
    // limit of 9.0e15 in readLevel stays just below that, so an accepted side comes back
    // unchanged.
    QJsonArray shapes;
    for (const std::array<std::int64_t, 3>& shape : level.shapes)
        shapes.append(QJsonArray{double(shape[0]), double(shape[1]), double(shape[2])});
    QJsonObject o{{QStringLiteral("index"), level.index},
                  {QStringLiteral("count"), level.count},
                  {QStringLiteral("text"), level.text},
                  {QStringLiteral("shapes"), shapes}};
    if (!level.note.isEmpty())
        o[u"note"] = level.note;
    return o;
}

// A level within its count, one shape of positive whole sides for each.
bool readLevel(const QJsonValue& json, std::optional<PyramidLevel>* level)
{
    if (json.isUndefined())
        return true;
    const QJsonObject o = json.toObject();
    // The -1 for a missing or non-numeric value fails the ranges below.
    const double index = o[u"index"].toDouble(-1);
    const double count = o[u"count"].toDouble(-1);
    const QJsonArray shapes = o[u"shapes"].toArray();
    // With a count of 5 the index may be 0 to 4 and there must be five shapes. The limit of 64
    // levels also bounds the loop below, and the conversions to int are exact once this has
    // passed.
    if (!json.isObject() || !(count >= 1 && count <= 64) || count != std::floor(count) ||
        !(index >= 0 && index < count) || index != std::floor(index) || shapes.size() != count ||
        !o[u"text"].isString() || !(o[u"note"].isUndefined() || o[u"note"].isString()))
        return false;
    PyramidLevel l;
    l.index = int(index);
    l.count = int(count);
    l.text = o[u"text"].toString();
    l.note = o[u"note"].toString();
    for (const QJsonValue& shape : shapes) {
        const std::optional<std::vector<double>> sides = finiteNumbers(shape, 3);
        if (!sides)
            return false;
        std::array<std::int64_t, 3> s{};
        for (std::size_t d = 0; d < 3; ++d) {
            // Checked before the conversion, since turning a double that does not fit into an
            // integer is undefined behaviour.
            if (!((*sides)[d] >= 1 && (*sides)[d] <= 9.0e15) ||
                (*sides)[d] != std::floor((*sides)[d]))
                return false;
            s[d] = std::int64_t((*sides)[d]);
        }
        l.shapes.push_back(s);
    }
    *level = std::move(l);
    return true;
}

std::optional<ReaderReport::Content> volumeOf(const QJsonObject& o)
{
    ReaderReport::Volume v;
    const std::optional<std::array<std::uint16_t, 3>> extents = extentsOf(o[u"extents"]);
    const QJsonArray spacing = o[u"spacing"].toArray();
    const std::optional<IntensityMapping::Kind> kind = valueOf(kKinds, o[u"kind"]);
    // Everything that must be there is asked for at once, before any of it is used: the optionals
    // are dereferenced and the strings taken further down without another look. A warning may be
    // absent, but not of another type.
    if (!extents || spacing.size() != 3 || !kind || !isFiniteNumber(o[u"low"]) ||
        !isFiniteNumber(o[u"high"]) || !o[u"sourceType"].isString() || !o[u"reader"].isString() ||
        !o[u"description"].isString() || !(o[u"warning"].isUndefined() || o[u"warning"].isString()))
        return std::nullopt;
    for (int d = 0; d < 3; ++d) {
        // Both ends of a float's range matter: 1e39 is beyond its maximum of about 3.4e38, and
        // 1e-50 is positive as a double but becomes 0 as a float, which the second test catches.
        const double s = spacing[d].toDouble(-1);
        // The spacing the importer keeps: positive, and a float's.
        if (!(s > 0.0 && s <= std::numeric_limits<float>::max()) || !(float(s) > 0.0f))
            return std::nullopt;
        v.spacing[d] = float(s);
    }
    // A missing count reads as 0 and is refused. The range makes the later conversion to int
    // exact.
    const double timePoints = o[u"timePoints"].toDouble(0);
    if (!(timePoints >= 1 && timePoints <= 65535) || timePoints != std::floor(timePoints))
        return std::nullopt;
    v.extents = *extents;
    if (v.extents[0] == 0 || v.extents[1] == 0 || v.extents[2] == 0)
        return std::nullopt;
    v.kind = *kind;
    v.low = o[u"low"].toDouble();
    v.high = o[u"high"].toDouble();
    // The data range is required for AsStored and must be ordered within 0 to kMaxIntensity. For
    // the other kinds such keys are not read, just as encode does not write them.
    if (v.kind == IntensityMapping::Kind::AsStored) {
        if (!isFiniteNumber(o[u"dataLow"]) || !isFiniteNumber(o[u"dataHigh"]))
            return std::nullopt;
        v.dataLow = o[u"dataLow"].toDouble();
        v.dataHigh = o[u"dataHigh"].toDouble();
        if (!(0 <= v.dataLow && v.dataLow <= v.dataHigh &&
              v.dataHigh <= IntensityMapping::kMaxIntensity))
            return std::nullopt;
    }
    v.sourceType = o[u"sourceType"].toString();
    v.source.reader = o[u"reader"].toString();
    v.source.description = o[u"description"].toString();
    v.source.warning = o[u"warning"].toString();
    v.source.timePoints = int(timePoints);
    // Has to follow the line that sets timePoints, against which the number read is compared.
    if (!timePointsOf(o, v.source))
        return std::nullopt;
    // The one unit the importer names.
    if (!(o[u"unit"].isUndefined() || o[u"unit"] == QLatin1String("HU")))
        return std::nullopt;
    // An absent unit gives an empty string, the state for which encode leaves the key out.
    v.source.unit = o[u"unit"].toString();
    // Both parts are optional: a missing key passes and leaves the member empty, a malformed one
    // discards the whole report.
    if (!readPatient(o[u"patient"], &v.source.patient) || !readLevel(o[u"level"], &v.source.level))
        return std::nullopt;
    return v;
}

std::optional<ReaderReport::Content> refusedOf(const QJsonObject& o)
{
    ReaderReport::Refused r;
    const std::optional<ReaderReport::Refusal> refusal = valueOf(kRefusals, o[u"refusal"]);
    if (!refusal || !o[u"detail"].isString())
        return std::nullopt;
    r.refusal = *refusal;
    r.detail = o[u"detail"].toString();
    // Only a memory refusal needs the sides, because rethrow builds its exception from them; for
    // the other refusals extents in the JSON are ignored.
    if (r.refusal == ReaderReport::Refusal::Memory) {
        const std::optional<std::array<std::uint16_t, 3>> extents = extentsOf(o[u"extents"]);
        if (!extents)
            return std::nullopt;
        r.extents = *extents;
    }
    return r;
}

} // namespace

// Optional parts are left out rather than written empty, and decode reads a missing key as "none".
// The JSON is compact, on one line.
QByteArray ReaderReport::encode(const Content& content)
{
    QJsonObject o;
    if (const Volume* v = std::get_if<Volume>(&content)) {
        o[u"extents"] = extentsJson(v->extents);
        o[u"spacing"] =
            QJsonArray{double(v->spacing[0]), double(v->spacing[1]), double(v->spacing[2])};
        o[u"sourceType"] = v->sourceType;
        o[u"kind"] = QLatin1String(nameOf(kKinds, v->kind));
        o[u"low"] = v->low;
        o[u"high"] = v->high;
        // volumeOf asks for these two under the same condition; the conditions must change
        // together.
        if (v->kind == IntensityMapping::Kind::AsStored) {
            o[u"dataLow"] = v->dataLow;
            o[u"dataHigh"] = v->dataHigh;
        }
        o[u"reader"] = v->source.reader;
        o[u"description"] = v->source.description;
        if (!v->source.warning.isEmpty())
            o[u"warning"] = v->source.warning;
        o[u"timePoints"] = v->source.timePoints;
        // A value of 1 must not be written: timePointsOf accepts the key only for two or more time
        // points, all of them read.
        if (v->source.timePointsRead > 1)
            o[u"timePointsRead"] = v->source.timePointsRead;
        if (!v->source.timeNote.isEmpty())
            o[u"timeNote"] = v->source.timeNote;
        if (!v->source.unit.isEmpty())
            o[u"unit"] = v->source.unit;
        if (v->source.patient)
            o[u"patient"] = patientJson(v->source.patient);
        if (v->source.level)
            o[u"level"] = levelJson(*v->source.level);
        return QJsonDocument(QJsonObject{{QStringLiteral("volume"), o}})
            .toJson(QJsonDocument::Compact);
    }
    const Refused& r = std::get<Refused>(content);
    o[u"refusal"] = QLatin1String(nameOf(kRefusals, r.refusal));
    o[u"detail"] = r.detail;
    if (r.refusal == Refusal::Memory)
        o[u"extents"] = extentsJson(r.extents);
    return QJsonDocument(QJsonObject{{QStringLiteral("refused"), o}})
        .toJson(QJsonDocument::Compact);
}

// Gives a complete Content or nothing, and does not throw for malformed input.
std::optional<ReaderReport::Content> ReaderReport::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    // Exactly one key, so an object with both "volume" and "refused" is no answer instead of one
    // of the two being picked.
    if (top.size() != 1)
        return std::nullopt;
    // A value that is not an object turns into an empty one here, which volumeOf then refuses for
    // its missing fields.
    if (top.contains(u"volume"))
        return volumeOf(top[u"volume"].toObject());
    if (top.contains(u"refused"))
        return refusedOf(top[u"refused"].toObject());
    return std::nullopt;
}

// The data range is copied for each kind; encode drops it where the kind has no use for it.
ReaderReport::Volume ReaderReport::describe(const ImportedVolume& imported)
{
    Volume v;
    v.extents = {imported.x(), imported.y(), imported.z()};
    v.spacing = imported.spacing();
    v.sourceType = imported.sourceType();
    v.kind = imported.mapping().kind();
    v.low = imported.mapping().low();
    v.high = imported.mapping().high();
    v.dataLow = imported.mapping().dataLow();
    v.dataHigh = imported.mapping().dataHigh();
    v.source = imported.source();
    return v;
}

// Leaves by an exception on each path. ReaderProcess::read relies on that, as it takes the report
// for a Volume right after the call.
void ReaderReport::rethrow(const Refused& refused)
{
    switch (refused.refusal) {
    case Refusal::Unsupported:
        throw VolumeImportError::unsupported(refused.detail);
    case Refusal::Format:
        throw VolumeFormatError(refused.detail);
    case Refusal::Memory:
        // The exception is made from the sides alone; the detail text is not used for this
        // refusal.
        throw VolumeMemoryError(
            VolumeHeader{refused.extents[0], refused.extents[1], refused.extents[2]});
    // Leaves the switch for the throw at the end, which also catches a value outside the
    // enumeration, so that the function cannot return.
    case Refusal::Unreadable:
        break;
    }
    throw VolumeImportError::unreadable(refused.detail);
}
