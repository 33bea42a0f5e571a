#pragma once

#include <QString>
#include <optional>

// Asks the user for a volume file. The application shows a modal open-file
// dialog; tests and the command line supply their own answer.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> chooseVolumeFile() = 0;
};
