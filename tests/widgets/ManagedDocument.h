#pragma once

#include "DocumentController.h"
#include "VoxelDocument.h"
#include "X11Desktop.h"

#include <QTest>

namespace windowtest {

// A new document at its own size, once the window manager has taken both
// its window and its panel.
inline VoxelDocument* showManagedDocument(DocumentController& controller)
{
    auto* d = static_cast<VoxelDocument*>(controller.newDocument());
    if (!QTest::qWaitFor(
            [d] {
                return x11desktop::stackPosition(d->window()) >= 0 &&
                       x11desktop::stackPosition(d->settingsPanel()) >= 0 &&
                       d->oglview()->isSetUp();
            },
            30000))
        qFatal("the window manager never took the document window and its panel");
    return d;
}

} // namespace windowtest
