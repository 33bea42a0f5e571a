#pragma once

#include "LoadedVolume.h"

#include <QString>
#include <exception>
#include <optional>

// What a load ends with: the volume, or why there is none. A cancelled load
// is no failure: it has no message and is not reported.
class VolumeLoadResult {
public:
    static VolumeLoadResult loaded(LoadedVolume volume);
    static VolumeLoadResult cancelled();
    // The failure of loading `choice` as the exception `error` tells it: the
    // message the alerts and fatal errors have always shown and, for the
    // file's alert, in words what was wrong.
    static VolumeLoadResult failed(const VolumeChoice& choice, std::exception_ptr error);
    // A volume that was read but that the view cannot show (too large for
    // the graphics card), with the view's message.
    static VolumeLoadResult refused(const VolumeChoice& choice, QString message);

    bool isLoaded() const { return volume_.has_value(); }
    bool isCancelled() const { return cancelled_; }
    std::optional<LoadedVolume>& volume() { return volume_; }

    const VolumeChoice& choice() const { return choice_; }
    const QString& message() const { return message_; }
    // Which file and what was wrong with it: "“a.dat”: header says …." or
    // "“a.dat” could not be loaded."
    QString explanation() const;

private:
    std::optional<LoadedVolume> volume_;
    bool cancelled_ = false;
    VolumeChoice choice_;
    QString message_;
    QString detail_;
};
