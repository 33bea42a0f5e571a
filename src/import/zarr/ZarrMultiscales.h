#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>
#include <vector>

// The OME-NGFF 0.4 image of a group's `.zattrs`: its axes (time, then
// channel, then three of space), its levels from the finest to the
// coarsest, each with the scale and translation that place its voxels,
// and the display window of its first channel. A bare array, without
// `.zattrs`, has three axes z, y, x of spacing 1.
class ZarrMultiscales {
public:
    struct Axis {
        QString name;
        QString type; // "time", "channel" or "space"
        QString unit; // empty when none is given
    };
    struct Level {
        QString path; // relative to the group, checked: no "..", ".", empty parts or "\"
        std::vector<double> scale;       // one per axis, every one finite and above 0
        std::vector<double> translation; // one per axis, finite
    };

    static constexpr int kMaxLevels = 64;

    // Whether the text declares "multiscales" at all (a group may hold
    // other attributes); malformed JSON says no.
    static bool declares(const QByteArray& zattrs);
    // Throws ZarrError naming the key and value of what is wrong or not
    // read (another version than 0.4, axes not ordered time, channel,
    // space, fewer or more than three spatial axes, a level without scale).
    static ZarrMultiscales parse(const QByteArray& zattrs);
    // A bare array of `axisCount` axes, which must be 3.
    static ZarrMultiscales bare(int axisCount);

    const std::vector<Axis>& axes() const { return axes_; }
    const std::vector<Level>& levels() const { return levels_; }
    // The index of the time or channel axis, or -1.
    int timeAxis() const { return timeAxis_; }
    int channelAxis() const { return channelAxis_; }
    // The indices of the spatial axes x, y and z (the last three).
    std::array<int, 3> spaceAxes() const;
    // "start"…"end" of `omero.channels[0].window`, when given and start < end.
    const std::optional<std::pair<double, double>>& window() const { return window_; }
    // `omero.channels[].label`, where given, for naming what a refused
    // image holds.
    const QStringList& channelLabels() const { return channelLabels_; }

private:
    ZarrMultiscales() = default;

    void parseAxes(const class QJsonValue& value);
    void parseLevels(const class QJsonValue& datasets, const class QJsonValue& transforms);
    void parseWindow(const class QJsonValue& omero);

    std::vector<Axis> axes_;
    std::vector<Level> levels_;
    int timeAxis_ = -1;
    int channelAxis_ = -1;
    std::optional<std::pair<double, double>> window_;
    QStringList channelLabels_;
};
