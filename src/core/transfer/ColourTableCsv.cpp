/*
 * Writes the table in one pass over its entries; an entry of 255, 0, 0 and 127 becomes the line
 * "255,0,0,127".
 */
#include "ColourTableCsv.h"

QByteArray ColourTableCsv::format(const ColourTable::Bytes& table)
{
    QByteArray text("r,g,b,a\n");
    // "255,255,255,255\n" is the longest line.
    text.reserve(text.size() + ColourTable::kEntries * 16);
    for (int i = 0; i < ColourTable::kEntries; ++i) {
        for (int c = 0; c < 4; ++c) {
            text += QByteArray::number(table[std::size_t(4 * i + c)]);
            text += c < 3 ? ',' : '\n';
        }
    }
    return text;
}
