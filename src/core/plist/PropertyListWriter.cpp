/*
 * Serialises a value tree to XML bytes through a stream writer that appends to a buffer owned by
 * the caller. Writer::write() emits the prologue and the plist element, then writeValue()
 * dispatches on the type and recurses through the container methods. A method that meets an
 * unwritable value stores a message and returns false, which stops the traversal with elements
 * still open; PropertyListWriter::write() then discards the partial buffer.
 */
#include "PropertyListWriter.h"

#include "PropertyListReader.h"
#include "RealText.h"

#include <QXmlStreamWriter>

namespace {

using Type = PropertyListValue::Type;

// The characters of XML 1.0: tab, line feed, carriage return and everything
// from U+0020 except the surrogates and U+FFFE, U+FFFF.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

class Writer {
public:
    // The stream keeps the pointer, so the buffer must outlive this object.
    explicit Writer(QByteArray* bytes) : xml_(bytes)
    {
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(-1); // one tab per level
    }

    bool write(const PropertyListValue& root);
    const QString& message() const { return message_; }

private:
    bool fail(const QString& text);
    bool writeValue(const PropertyListValue& value, int depth);
    bool writeDictionary(const PropertyListValue::Dictionary& dict, int depth);
    bool writeArray(const PropertyListValue::Array& items, int depth);
    bool writeText(const QString& element, const QString& text);
    bool writeReal(const PropertyListValue& value);

    QXmlStreamWriter xml_;
    QString message_;
};

bool Writer::fail(const QString& text)
{
    message_ = text;
    return false;
}

bool Writer::writeText(const QString& element, const QString& text)
{
    // Checked as whole code points: U+1F600 passes, although its two UTF-16 halves are surrogates.
    // U+0001 is refused and shown with four hex digits. Dictionary keys take this path too.
    for (const char32_t c : text.toUcs4()) {
        if (!isXmlCharacter(c))
            return fail(QStringLiteral("a string holds the character U+%1, which XML cannot carry")
                            .arg(quint32(c), 4, 16, QLatin1Char('0')));
    }
    xml_.writeTextElement(element, text);
    return true;
}

bool Writer::writeReal(const PropertyListValue& value)
{
    const double real = value.asReal();
    // A flagged value came from a float, so narrowing it back loses nothing.
    const QString text = value.isSinglePrecision() ? RealText::fromFloat(static_cast<float>(real))
                                                   : RealText::fromDouble(real);
    xml_.writeTextElement(QStringLiteral("real"), text);
    return true;
}

bool Writer::writeDictionary(const PropertyListValue::Dictionary& dict, int depth)
{
    xml_.writeStartElement(QStringLiteral("dict"));
    for (const auto& [key, value] : dict) {
        // Entries go out in stored order, repeated keys included.
        if (!writeText(QStringLiteral("key"), key) || !writeValue(value, depth + 1))
            return false;
    }
    xml_.writeEndElement();
    return true;
}

bool Writer::writeArray(const PropertyListValue::Array& items, int depth)
{
    xml_.writeStartElement(QStringLiteral("array"));
    for (const PropertyListValue& item : items) {
        if (!writeValue(item, depth + 1))
            return false;
    }
    xml_.writeEndElement();
    return true;
}

bool Writer::writeValue(const PropertyListValue& value, int depth)
{
    // Same limit and same counting from 1 as in the reader, so the depth of a written document is
    // within what can be read back.
    if (depth > PropertyListReader::kMaxDepth)
        return fail(
            QStringLiteral("nesting deeper than %1 levels").arg(PropertyListReader::kMaxDepth));
    switch (value.type()) {
    case Type::Dictionary:
        // type() has just matched, so asDictionary() is not null here.
        return writeDictionary(*value.asDictionary(), depth);
    case Type::Array:
        return writeArray(*value.asArray(), depth);
    case Type::String:
        return writeText(QStringLiteral("string"), value.asString());
    case Type::Real:
        return writeReal(value);
    case Type::Integer:
        xml_.writeTextElement(QStringLiteral("integer"), QString::number(value.asInteger()));
        return true;
    case Type::Boolean:
        xml_.writeEmptyElement(value.asBoolean() ? QStringLiteral("true")
                                                 : QStringLiteral("false"));
        return true;
    case Type::Date:
        // An invalid date would format as empty text, which the reader refuses.
        if (!value.asDate().isValid())
            return fail(QStringLiteral("an invalid date"));
        // Converted to UTC so that the text ends in Z: 12:00 at +02:00 is written as 10:00:00Z.
        // Fractions of a second are dropped.
        xml_.writeTextElement(QStringLiteral("date"), value.asDate().toUTC().toString(Qt::ISODate));
        return true;
    case Type::Data:
        xml_.writeTextElement(QStringLiteral("data"),
                              QString::fromLatin1(value.asData().toBase64()));
        return true;
    }
    // Reached only if type() matches no enumerator.
    return fail(QStringLiteral("a value of unknown kind"));
}

bool Writer::write(const PropertyListValue& root)
{
    xml_.writeStartDocument();
    xml_.writeDTD(PropertyListWriter::doctype());
    xml_.writeStartElement(QStringLiteral("plist"));
    xml_.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    if (!writeValue(root, 1))
        return false;
    xml_.writeEndElement();
    xml_.writeEndDocument();
    // The single write calls report nothing here; the stream remembers a failure, so one test at
    // the end covers them.
    if (xml_.hasError())
        return fail(QStringLiteral("the XML text could not be written"));
    return true;
}

} // namespace

QString PropertyListWriter::doctype()
{
    // Declares no entities, so checkDoctype() in the reader accepts it.
    return QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
}

std::optional<QByteArray> PropertyListWriter::write(const PropertyListValue& root, QString* message)
{
    QByteArray bytes;
    Writer writer(&bytes);
    if (!writer.write(root)) {
        if (message)
            *message = writer.message();
        return std::nullopt;
    }
    return bytes;
}
