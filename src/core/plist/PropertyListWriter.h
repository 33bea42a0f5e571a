#pragma once

#include "PropertyListValue.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Writes the XML form of a property list, version 1.0, with its XML
// declaration and the standard DOCTYPE (a public identifier that readers
// recognise; nothing is fetched), indented with tabs as other property-list
// tools write it.
class PropertyListWriter {
public:
    // The document's bytes, or nothing with `*message` (when given) saying
    // why: a string with a character that XML 1.0 cannot carry, an invalid
    // date, or nesting deeper than the reader accepts.
    static std::optional<QByteArray> write(const PropertyListValue& root, QString* message);

    static QString doctype();
};
