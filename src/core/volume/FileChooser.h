#pragma once

#include "SourceIntensities.h"

#include <QString>
#include <optional>

// Asks the user for a volume file. The application shows a modal open-file
// dialog; tests and the command line supply their own answer.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> chooseVolumeFile() = 0;

    // The intensity window that goes with the last answer: the mapping a
    // document kept for the file it names. None for a file the user picked.
    virtual std::optional<IntensityWindow> windowOfAnswer() const { return std::nullopt; }
};
