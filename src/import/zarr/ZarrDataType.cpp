/*
 * Translates between numpy's dtype text and an element type, with one table behind both
 * directions. parse picks a row by its code and settles the byte order, while name and text find
 * the row again by kind. That works as long as each kind keeps a single row.
 */
#include "ZarrDataType.h"

#include "ZarrError.h"

#include <array>

namespace {

struct Known {
    const char* code; // without the byte-order character
    ZarrDataType::Kind kind;
    std::size_t size;
    const char* name;
};

// parse accepts exactly the codes listed here: "i1" has no row, so "|i1" is refused.
constexpr std::array<Known, 7> kKnown{{
    {"u1", ZarrDataType::Kind::UInt8, 1, "uint8"},
    {"u2", ZarrDataType::Kind::UInt16, 2, "uint16"},
    {"i2", ZarrDataType::Kind::Int16, 2, "int16"},
    {"u4", ZarrDataType::Kind::UInt32, 4, "uint32"},
    {"i4", ZarrDataType::Kind::Int32, 4, "int32"},
    {"f4", ZarrDataType::Kind::Float32, 4, "float32"},
    {"f8", ZarrDataType::Kind::Float64, 8, "float64"},
}};

} // namespace

ZarrDataType ZarrDataType::parse(const QString& text)
{
    if (text.size() == 3) {
        const QChar order = text.at(0);
        const QString code = text.mid(1);
        for (const Known& known : kKnown) {
            if (code != QLatin1String(known.code))
                continue;
            const bool single = known.size == 1;
            // "|" means "no byte order", which only one byte has.
            const bool ordered = order == QLatin1Char('<') || order == QLatin1Char('>');
            // One byte may carry any of the three signs but is never flagged big-endian: ">u1"
            // gives the same type as "|u1", while ">u2" keeps the flag.
            if (ordered || (single && order == QLatin1Char('|')))
                return ZarrDataType(known.kind, known.size, !single && order == QLatin1Char('>'));
        }
    }
    throw ZarrError(QStringLiteral("“.zarray”: dtype \"%1\" is not one Quenfar reads (it reads "
                                   "|u1, <u2, >u2, <i2, >i2, <u4, <i4, <f4 and <f8)")
                        .arg(text));
}

QString ZarrDataType::name() const
{
    for (const Known& known : kKnown)
        if (known.kind == kind_)
            return QString::fromLatin1(known.name);
    return {};
}

QString ZarrDataType::text() const
{
    // The sign is rebuilt from size and flag, so a type parsed from "<u1" is written "|u1".
    for (const Known& known : kKnown)
        if (known.kind == kind_)
            return QLatin1Char(size_ == 1   ? '|'
                               : bigEndian_ ? '>'
                                            : '<') +
                   QString::fromLatin1(known.code);
    return {};
}
