// libFuzzer entry for the document reader: every input is read as a document
// file; whatever is accepted is restored, sampled into colour tables, written
// and read again, and must come back unchanged. Anything else aborts.

#include "ColourTable.h"
#include "DocumentError.h"
#include "DocumentModel.h"
#include "SettingsSet.h"

#include <QByteArray>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Compares bit patterns, so 0.0 and -0.0 count as different although == calls them equal. Two NaNs
// count as the same whatever their payload, although == never matches them.
bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The kind is part of the value: an integer 1 and a real 1.0 do not match. Checking it first also
// means that both sides are then read through the accessor for their own kind.
bool sameCoordinate(const PointCoordinate& a, const PointCoordinate& b)
{
    if (a.isReal() != b.isReal())
        return false;
    if (!a.isReal())
        return a.integerValue() == b.integerValue();
    return (std::isnan(a.realValue()) && std::isnan(b.realValue())) ||
           std::bit_cast<std::uint64_t>(a.realValue()) ==
               std::bit_cast<std::uint64_t>(b.realValue());
}

bool samePoints(const TransferFunction::PointList& a, const TransferFunction::PointList& b)
{
    // Equal sizes are needed before the loop, which indexes b by a's count. Order matters too: the
    // same points in another order are a difference.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Rgba& ca = a[i].color;
        const Rgba& cb = b[i].color;
        if (!sameCoordinate(a[i].x, b[i].x) || !sameCoordinate(a[i].y, b[i].y) ||
            !sameFloat(ca.r, cb.r) || !sameFloat(ca.g, cb.g) || !sameFloat(ca.b, cb.b) ||
            !sameFloat(ca.a, cb.a))
            return false;
    }
    return true;
}

bool sameDocument(const DocumentModel& a, const DocumentModel& b)
{
    // Walks the settings table instead of naming fields, so a setting added to the table is
    // compared without a change here. The descriptor's kind decides which of its two member
    // pointers may be followed.
    for (const SettingDescriptor& d : settingsTable()) {
        if (d.isInteger() ? a.settings().*d.intField != b.settings().*d.intField
                          : !sameFloat(a.settings().*d.sliderField, b.settings().*d.sliderField))
            return false;
    }
    return samePoints(*a.transferFunction2DView().points(), *b.transferFunction2DView().points()) &&
           samePoints(*a.transferFunction3DView().points(), *b.transferFunction3DView().points());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DocumentModel doc;
    DocumentError error;
    if (!doc.readFromData(bytes, QString(), &error)) {
        if (error.failureReason.isEmpty() || error.description.isEmpty())
            std::abort(); // every refusal must say why
        return 0;
    }
    doc.restore();
    // Being volatile, the sink forces its reads and writes to happen, so the compiler cannot
    // discard the table results as unused.
    volatile std::uint8_t sink = 0;
    sink = sink ^ ColourTable::build(doc.transferFunction2DView())[1023];
    sink = sink ^ ColourTable::build(doc.transferFunction3DView())[1023];

    const std::optional<QByteArray> written = doc.dataOfType(QString(), &error);
    if (!written)
        std::abort(); // a document that was read can always be written
    DocumentModel again;
    if (!again.readFromData(*written, QString(), &error))
        std::abort();
    // Both documents are compared after restore(), as doc was restored before it was written.
    again.restore();
    if (!sameDocument(doc, again))
        std::abort();
    return 0;
}
