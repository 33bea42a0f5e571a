#pragma once

#include "PropertyListValue.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Reads the XML form of a property list (version 1.0): a <plist> root holding
// one value of the elements dict, array, string, real, integer, true, false,
// date and data. A document is data: the reader never loads anything named
// inside it, and it refuses documents that declare or reference entities
// (so neither external files nor entity expansion can be smuggled in).
// The binary and the old text encodings are not read.
class PropertyListReader {
public:
    // Deeper nesting is refused, so that hostile input cannot exhaust the stack.
    static constexpr int kMaxDepth = 256;
    // Longer arrays are refused as they are read, so that a hostile document
    // cannot take minutes and gigabytes to open. A document's longest array
    // is a transfer function's points, which has no use for more.
    static constexpr int kMaxArrayItems = 65536;

    // The parsed value, or nothing with `*message` (when given) saying what is
    // wrong and where.
    static std::optional<PropertyListValue> read(const QByteArray& bytes, QString* message);
};
