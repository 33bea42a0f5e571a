#pragma once

#include "TransferFunction.h"

#include <QCoreApplication>
#include <QString>

// The name an undo step takes in the Edit menu, for the edits whose name
// follows from what changed rather than from the control that changed it.
class UndoStepName {
    Q_DECLARE_TR_FUNCTIONS(UndoStepName)

public:
    // An edit of a transfer function's points: "Insert Point" or "Erase
    // Point" for one point more or fewer with the others in place, "Move
    // Point" or "Change Color" for one point changed in place or colour
    // only; anything else (a list replaced, several points, one point moved
    // and recoloured) is "Change Transfer Function". Points compare as their
    // operator== does.
    static QString forPointEdit(const TransferFunction::PointList& before,
                                const TransferFunction::PointList& after);
};
