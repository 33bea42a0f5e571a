#pragma once

#include "ColourTable.h"

#include <QByteArray>

// A colour table as text for spreadsheets and other tools: a header line
// "r,g,b,a", then one line per entry, first to last, of the four bytes in
// decimal. Lines end with "\n".
class ColourTableCsv {
public:
    static QByteArray format(const ColourTable::Bytes& table);
};
