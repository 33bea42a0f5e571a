#pragma once

#include "PropertyListValue.h"
#include "TransferFunction.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct SettingsSet;

// The mapping between a document's contents and the root dictionary of its
// file: the nineteen settings under their own names (sliders and the switch
// as reals, pop-up indexes as integers) and the two editors' points as arrays
// of dictionaries with "x", "y", "r", "g", "b". Colour alpha is not stored.
class DocumentFormat {
public:
    static QString key2D() { return QStringLiteral("transferFunction2DView"); }
    static QString key3D() { return QStringLiteral("transferFunction3DView"); }

    static PropertyListValue encode(const SettingsSet& settings,
                                    const TransferFunction::PointList& points2D,
                                    const TransferFunction::PointList& points3D);
    static PropertyListValue encodePoints(const TransferFunction::PointList& points);

    // What makes a parsed file unusable, or nothing: a root that is not a
    // dictionary, a setting that is not a number, an editor entry that is not
    // an array of point dictionaries, a point without a number under "x" or
    // "y", or a colour component that is not a number. Unknown keys are
    // ignored.
    static std::optional<QString> findProblem(const PropertyListValue& root);

    // Every setting from the file, a missing one as 0 (converted as the
    // setting's kind needs: a float, or the integer part).
    static void restoreSettings(const PropertyListValue& root, SettingsSet& settings);
    // A new list from a stored point array: "x" and "y" as stored, colour
    // from "r", "g", "b" (0 when missing) with alpha 1.
    static std::shared_ptr<TransferFunction::PointList>
    restorePoints(const PropertyListValue& array);
};
