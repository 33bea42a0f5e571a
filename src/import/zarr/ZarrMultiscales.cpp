/*
 * Turns the JSON text of a group's `.zattrs` into checked axes, levels and a display window, or
 * builds the fixed z, y, x description of an array that has no such text. parse runs parseAxes,
 * parseLevels and parseWindow in turn on one result; the levels must follow the axes, since the
 * axis count says how many numbers each scale and translation holds. A fault in the axes or levels
 * ends the parse with a ZarrError, while an unusable window is merely passed over.
 */
#include "ZarrMultiscales.h"

#include "ZarrArrayMetadata.h"
#include "ZarrError.h"
#include "ZarrJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

namespace {

const QString kFile = QStringLiteral(".zattrs");

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// A level's path may only go down into the group.
QString checkedPath(const QString& path)
{
    // Splitting keeps empty parts, so a leading, trailing or doubled slash shows up as one: "/0"
    // gives "" and "0" and is refused, while "a/0" passes. The empty path splits into one empty
    // part and is refused too.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('\\')) || part.contains(QChar(0)))
            throw ZarrError(QStringLiteral("“.zattrs”: multiscales.datasets path \"%1\" leaves the "
                                           "store or is malformed; a level's path names a folder "
                                           "inside the group")
                                .arg(path));
    return path;
}

// The "scale" and optional "translation" of a coordinateTransformations
// list, in that order as the layout demands.
std::pair<std::vector<double>, std::vector<double>> transforms(const QJsonValue& value, int axes,
                                                               const QString& where)
{
    // toArray gives an empty list for anything that is not an array, so a missing key and a wrong
    // type both end in the error below.
    const QJsonArray list = value.toArray();
    const QString keyName = where + QStringLiteral(".coordinateTransformations");
    if (list.isEmpty() || list.size() > 2 ||
        list.at(0).toObject().value(key("type")).toString() != QLatin1String("scale"))
        throw ZarrError(QStringLiteral("“.zattrs”: %1 %2 does not begin with a scale")
                            .arg(keyName, ZarrJson::shown(value)));
    std::vector<double> scale = ZarrJson::reals(list.at(0).toObject().value(key("scale")), kFile,
                                                keyName + QStringLiteral(".scale"), axes);
    // The test is negated so that a NaN would be refused as well. A scale of 0 would collapse its
    // axis and a negative one would flip it.
    for (double s : scale)
        if (!(s > 0.0))
            throw ZarrError(
                QStringLiteral("“.zattrs”: %1.scale holds %2; every scale must be above 0")
                    .arg(keyName)
                    .arg(s));
    // parseLevels indexes both lists by axis, so an absent translation becomes zeros and not an
    // empty list.
    std::vector<double> translation(std::size_t(axes), 0.0);
    if (list.size() == 2) {
        const QJsonObject second = list.at(1).toObject();
        if (second.value(key("type")).toString() != QLatin1String("translation"))
            throw ZarrError(
                QStringLiteral("“.zattrs”: %1 %2: only a translation may follow the scale")
                    .arg(keyName, ZarrJson::shown(value)));
        translation = ZarrJson::reals(second.value(key("translation")), kFile,
                                      keyName + QStringLiteral(".translation"), axes);
    }
    return {std::move(scale), std::move(translation)};
}

} // namespace

bool ZarrMultiscales::declares(const QByteArray& zattrs)
{
    try {
        return ZarrJson::parseObject(zattrs, kFile).contains(key("multiscales"));
    } catch (const ZarrError&) {
        return false;
    }
}

ZarrMultiscales ZarrMultiscales::parse(const QByteArray& zattrs)
{
    const QJsonObject object = ZarrJson::parseObject(zattrs, kFile);
    const QJsonValue list = object.value(key("multiscales"));
    if (!list.isArray() || list.toArray().isEmpty() || !list.toArray().at(0).isObject())
        throw ZarrError(QStringLiteral("“.zattrs”: multiscales %1 is not a list of images")
                            .arg(ZarrJson::shown(list)));
    // Only the first image of the list is read; later ones are neither checked nor reported.
    const QJsonObject image = list.toArray().at(0).toObject();
    const QJsonValue version = image.value(key("version"));
    // A missing version is let through. One given as the number 0.4 and not as text is refused,
    // because toString yields an empty string for a number.
    if (!version.isUndefined() && version.toString() != QLatin1String("0.4"))
        throw ZarrError(QStringLiteral("“.zattrs”: multiscales version %1 is not read; Quenfar "
                                       "reads OME-NGFF 0.4")
                            .arg(ZarrJson::shown(version)));
    ZarrMultiscales result;
    result.parseAxes(image.value(key("axes")));
    result.parseLevels(image.value(key("datasets")), image.value(key("coordinateTransformations")));
    // `omero` stands at the top of the document beside `multiscales`, not within the image.
    result.parseWindow(object.value(key("omero")));
    return result;
}

ZarrMultiscales ZarrMultiscales::bare(int axisCount)
{
    if (axisCount != 3)
        throw ZarrError(QStringLiteral("the array has %1 axes and no OME-NGFF metadata naming "
                                       "them; a bare array is read as z, y, x only")
                            .arg(axisCount));
    ZarrMultiscales result;
    for (const char* name : {"z", "y", "x"})
        result.axes_.push_back({QString::fromLatin1(name), QStringLiteral("space"), {}});
    // The array itself is the only level, so its path is empty and does not pass through
    // checkedPath, which would refuse it. Scale and translation hold one number for each of the
    // three axes above.
    result.levels_.push_back({QString(), {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}});
    return result;
}

// Walks the axes once, comparing each rank with the one before: t, c, z, y, x gives 0, 1, 2, 2, 2
// and passes, while c before t falls from 1 to 0 and is refused. Only the type sets the rank;
// names must be unique but are otherwise free, as spaceAxes goes by position.
void ZarrMultiscales::parseAxes(const QJsonValue& value)
{
    const QJsonArray list = value.toArray();
    if (!value.isArray() || list.size() < ZarrArrayMetadata::kMinAxes ||
        list.size() > ZarrArrayMetadata::kMaxAxes)
        throw ZarrError(
            QStringLiteral("“.zattrs”: multiscales.axes %1 is not a list of 2 to 5 axes")
                .arg(ZarrJson::shown(value)));
    // 0 time, 1 channel, 2 space: each axis's rank may not fall below the one before.
    int lastRank = 0;
    QStringList names;
    for (const QJsonValue& entry : list) {
        const QJsonObject axis = entry.toObject();
        const Axis parsed{
            ZarrJson::string(axis.value(key("name")), kFile, key("multiscales.axes.name")),
            axis.value(key("type")).toString(), axis.value(key("unit")).toString()};
        const int rank = parsed.type == QLatin1String("time")      ? 0
                         : parsed.type == QLatin1String("channel") ? 1
                         : parsed.type == QLatin1String("space")   ? 2
                                                                   : -1;
        // A missing type gives an empty string and so rank -1: it is refused, not taken for space.
        if (rank < 0)
            throw ZarrError(QStringLiteral("“.zattrs”: axis \"%1\" has type %2; Quenfar reads "
                                           "axes of time, channel and space")
                                .arg(parsed.name, ZarrJson::shown(axis.value(key("type")))));
        // lastRank starts at 0, the rank of time, so a first time axis would look like a repeat;
        // the empty axes_ tells the two apart. Equal neighbouring ranks are allowed for space
        // alone.
        if (rank < lastRank || names.contains(parsed.name) ||
            (rank < 2 && rank == lastRank && !axes_.empty()))
            throw ZarrError(QStringLiteral("“.zattrs”: multiscales.axes %1 are not one time axis, "
                                           "one channel axis, then space, each named once")
                                .arg(ZarrJson::shown(value)));
        // Taken before the push below, so the size is the index this axis is about to get.
        if (rank == 0)
            timeAxis_ = int(axes_.size());
        if (rank == 1)
            channelAxis_ = int(axes_.size());
        lastRank = rank;
        names << parsed.name;
        axes_.push_back(parsed);
    }
    // A true comparison counts as 1, so each axis found takes one away: t, c, z, y, x gives 5 − 1
    // − 1 = 3. For c, y, x it is 3 − 0 − 1 = 2, refused with the names y and x.
    const int spatial = int(axes_.size()) - (timeAxis_ >= 0) - (channelAxis_ >= 0);
    if (spatial != 3)
        throw ZarrError(
            QStringLiteral("the image has %1 spatial axes (%2); a volume has three")
                .arg(spatial)
                .arg(names.mid(int(axes_.size()) - spatial).join(QStringLiteral(", "))));
}

void ZarrMultiscales::parseLevels(const QJsonValue& datasets, const QJsonValue& transformsValue)
{
    const QJsonArray list = datasets.toArray();
    if (!datasets.isArray() || list.isEmpty() || list.size() > kMaxLevels)
        throw ZarrError(QStringLiteral("“.zattrs”: multiscales.datasets %1 is not a list of 1 to "
                                       "%2 levels")
                            .arg(ZarrJson::shown(datasets))
                            .arg(kMaxLevels));
    const int n = int(axes_.size());
    // The image's own transformation, when given, applies after each level's.
    std::vector<double> outerScale(std::size_t(n), 1.0);
    std::vector<double> outerShift(std::size_t(n), 0.0);
    if (!transformsValue.isUndefined())
        std::tie(outerScale, outerShift) =
            transforms(transformsValue, n, QStringLiteral("multiscales"));
    for (const QJsonValue& entry : list) {
        const QJsonObject dataset = entry.toObject();
        Level level;
        level.path = checkedPath(
            ZarrJson::string(dataset.value(key("path")), kFile, key("multiscales.datasets.path")));
        std::tie(level.scale, level.translation) =
            transforms(dataset.value(key("coordinateTransformations")), n,
                       QStringLiteral("multiscales.datasets"));
        // The position outerScale · (scale · i + translation) + outerShift is multiplied out into
        // one scale and one shift. A level scale of 2 and translation of 0.5 under an outer scale
        // of 3 and shift of 1 become 6 and 0.5 · 3 + 1 = 2.5.
        for (std::size_t a = 0; a < std::size_t(n); ++a) {
            level.scale[a] *= outerScale[a];
            level.translation[a] = level.translation[a] * outerScale[a] + outerShift[a];
        }
        levels_.push_back(std::move(level));
    }
}

void ZarrMultiscales::parseWindow(const QJsonValue& omero)
{
    const QJsonArray channels = omero.toObject().value(key("channels")).toArray();
    // A channel without a label adds an empty string, so a label's index stays its channel's
    // index.
    for (const QJsonValue& channel : channels)
        channelLabels_ << channel.toObject().value(key("label")).toString();
    // Gaps along this path need no check of their own: at(0) of an empty array and value of an
    // absent key give undefined, which turns into an empty object, and start and end then fail
    // isDouble.
    const QJsonObject window = channels.at(0).toObject().value(key("window")).toObject();
    const QJsonValue start = window.value(key("start"));
    const QJsonValue end = window.value(key("end"));
    // A window that cannot be used is no reason to refuse the image: the
    // data's own range serves then.
    if (start.isDouble() && end.isDouble() && std::isfinite(start.toDouble()) &&
        std::isfinite(end.toDouble()) && start.toDouble() < end.toDouble())
        window_ = std::make_pair(start.toDouble(), end.toDouble());
}

std::array<int, 3> ZarrMultiscales::spaceAxes() const
{
    // Counted from the end, so leading time and channel axes need no case of their own: five axes
    // give 4, 3, 2 and three give 2, 1, 0. This rests on parseAxes and bare, which leave exactly
    // three spatial axes at the end.
    const int n = int(axes_.size());
    return {n - 1, n - 2, n - 3};
}
