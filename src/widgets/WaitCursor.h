#pragma once

#include <QGuiApplication>

// The busy cursor for as long as it lives; dialogs shown meanwhile push the
// arrow back on the cursor stack (see VolumeFileDialog::askForVolume).
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
