#pragma once

#include "FileChooser.h"

// A file chooser for documents without a window: the user is never asked, so
// every request ends as if cancelled.
class CancellingFileChooser : public FileChooser {
public:
    std::optional<QString> chooseVolumeFile() override { return std::nullopt; }
};
