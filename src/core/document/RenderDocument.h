#pragma once

#include "DatasetSelection.h"

class FileChooser;
class TransferFunction;
struct SettingsSet;

// What the render view reads through its document reference: the current
// settings, the two transfer functions, and the dataset selection with its
// file chooser for the volume loader. Read at the moment of use, never
// copied.
class RenderDocument : public DatasetSelection {
public:
    virtual const SettingsSet& settings() const = 0;
    virtual const TransferFunction& transferFunction2DView() const = 0;
    virtual const TransferFunction& transferFunction3DView() const = 0;
    virtual FileChooser& volumeFileChooser() = 0;
};
