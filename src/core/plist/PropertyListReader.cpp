/*
 * Turns the bytes of an XML property list into a tree of PropertyListValue, pulling tokens from a
 * single stream reader by recursive descent. parse() runs prolog, root element, one value and
 * epilog in that order, and containers call back into readValue() for their contents. The value
 * readers share a cursor contract: each starts with the stream on its element's start tag and, on
 * success, leaves it on the matching end tag. Failures are recorded in the stream itself, empty
 * results unwind the recursion, and read() then asks the parser for the message.
 */
#include "PropertyListReader.h"

#include "RealText.h"

#include <QXmlStreamReader>
#include <charconv>

namespace {

using Type = QXmlStreamReader::TokenType;

// Input quoted in a message: one line, and short.
QString excerpt(QStringView text)
{
    return text.toString().simplified().left(40);
}

// One pass over one document; the first failure stops the stream reader, and
// its error string with the position becomes the message.
class Parser {
public:
    explicit Parser(const QByteArray& bytes) : xml_(bytes) {}

    std::optional<PropertyListValue> parse();
    QString message() const;

private:
    bool fail(const QString& text);
    bool readProlog();
    bool checkDoctype();
    bool nextElement();
    std::optional<QString> readText();
    std::optional<PropertyListValue> readValue(int depth);
    std::optional<PropertyListValue> readDictionary(int depth);
    std::optional<PropertyListValue> readArray(int depth);
    std::optional<PropertyListValue> readScalar(const QString& element);
    std::optional<PropertyListValue> readReal();
    std::optional<PropertyListValue> readInteger();
    std::optional<PropertyListValue> readBoolean(bool value);
    std::optional<PropertyListValue> readDate();
    std::optional<PropertyListValue> readData();
    bool readEpilog();

    QXmlStreamReader xml_;
};

// Gives false so that bool methods can return the call directly; the optional ones call it and
// return nullopt themselves.
bool Parser::fail(const QString& text)
{
    // An error already set, such as a syntax error found by the stream, is closer to the cause and
    // is not overwritten by a later, vaguer one.
    if (!xml_.hasError())
        xml_.raiseError(text);
    return false;
}

QString Parser::message() const
{
    // The XML reader's own messages may quote a whole token of the input.
    constexpr qsizetype kLongest = 200;
    QString text = xml_.errorString().simplified();
    if (text.size() > kLongest)
        text = text.left(kLongest) + QStringLiteral("...");
    // The text goes in last: a "%2" quoted from the input would otherwise be taken as a
    // placeholder by a following arg().
    return QStringLiteral("line %1, column %2: %3")
        .arg(xml_.lineNumber())
        .arg(xml_.columnNumber())
        .arg(text);
}

// Must run while the DTD token is current, since the stream lists the declarations for that token.
bool Parser::checkDoctype()
{
    // Internal entities would be expanded (the billion-laughs attack), and
    // external ones name files; neither belongs in a property list.
    if (!xml_.entityDeclarations().isEmpty())
        return fail(QStringLiteral("entity declarations are not accepted"));
    return true;
}

// Up to and onto the root element.
bool Parser::readProlog()
{
    while (!xml_.atEnd()) {
        switch (xml_.readNext()) {
        case Type::StartElement:
            return true;
        case Type::DTD:
            if (!checkDoctype())
                return false;
            break;
        case Type::Characters:
            if (!xml_.isWhitespace())
                return fail(QStringLiteral("text outside the root element"));
            break;
        case Type::EntityReference:
            return fail(QStringLiteral("entity references are not accepted"));
        case Type::Invalid:
            return false;
        default:
            break;
        }
    }
    return fail(QStringLiteral("the document holds no property list"));
}

// To the next start or end element inside a container, skipping white space,
// comments and processing instructions.
bool Parser::nextElement()
{
    // True comes back for both kinds of tag, so callers test isEndElement(). As a child value
    // consumes its own end tag, an end tag seen here closes the container itself.
    while (!xml_.atEnd()) {
        switch (xml_.readNext()) {
        case Type::StartElement:
        case Type::EndElement:
            return true;
        case Type::Characters:
            if (!xml_.isWhitespace())
                return fail(QStringLiteral("unexpected text \"%1\"").arg(excerpt(xml_.text())));
            break;
        case Type::EntityReference:
            return fail(QStringLiteral("entity references are not accepted"));
        case Type::Invalid:
            return false;
        default:
            break;
        }
    }
    return fail(QStringLiteral("the document ends early"));
}

// The text of the current element up to its end tag; no child elements.
std::optional<QString> Parser::readText()
{
    const QString element = xml_.qualifiedName().toString();
    QString text;
    while (!xml_.atEnd()) {
        switch (xml_.readNext()) {
        case Type::Characters:
            // Text can arrive in pieces: a comment between "ab" and "cd" splits it into two
            // tokens, and the result is "abcd".
            text += xml_.text();
            break;
        case Type::EndElement:
            // An element without content arrives here at once and gives an empty string, which
            // callers must tell apart from nullopt.
            return text;
        case Type::StartElement:
            fail(QStringLiteral("<%1> inside <%2>").arg(xml_.qualifiedName().toString(), element));
            return std::nullopt;
        case Type::EntityReference:
            fail(QStringLiteral("entity references are not accepted"));
            return std::nullopt;
        case Type::Invalid:
            return std::nullopt;
        default:
            break;
        }
    }
    fail(QStringLiteral("the document ends early"));
    return std::nullopt;
}

std::optional<PropertyListValue> Parser::readValue(int depth)
{
    // Checked before any recursion, which bounds the stack. The value directly under plist has
    // depth 1, so with a limit of 256 the 256th level is read and the 257th is refused.
    if (depth > PropertyListReader::kMaxDepth) {
        fail(QStringLiteral("nesting deeper than %1 levels").arg(PropertyListReader::kMaxDepth));
        return std::nullopt;
    }
    const QString element = xml_.qualifiedName().toString();
    if (element == QLatin1String("dict"))
        return readDictionary(depth);
    if (element == QLatin1String("array"))
        return readArray(depth);
    return readScalar(element);
}

std::optional<PropertyListValue> Parser::readDictionary(int depth)
{
    PropertyListValue dict = PropertyListValue::dictionary();
    while (nextElement()) {
        if (xml_.isEndElement())
            return dict;
        if (xml_.qualifiedName() != QLatin1String("key")) {
            fail(QStringLiteral("<%1> where a <key> belongs").arg(xml_.qualifiedName().toString()));
            return std::nullopt;
        }
        const std::optional<QString> key = readText();
        // readText() stops on the key's end tag, so one more step is needed to reach the value's
        // start tag.
        if (!key || !nextElement())
            return std::nullopt;
        if (xml_.isEndElement()) {
            fail(QStringLiteral("the key \"%1\" has no value").arg(excerpt(*key)));
            return std::nullopt;
        }
        std::optional<PropertyListValue> value = readValue(depth + 1);
        if (!value)
            return std::nullopt;
        // A repeated key adds a second entry instead of replacing the first; find() then returns
        // the later one.
        dict.insert(*key, std::move(*value));
    }
    return std::nullopt;
}

std::optional<PropertyListValue> Parser::readArray(int depth)
{
    PropertyListValue items = PropertyListValue::array();
    int count = 0;
    while (nextElement()) {
        if (xml_.isEndElement())
            return items;
        // Counted before the item is read: item 65536 is accepted, and item 65537 stops the parse
        // without its contents being built. Nested arrays have their own counts.
        if (++count > PropertyListReader::kMaxArrayItems) {
            fail(QStringLiteral("an array of more than %1 items is not read")
                     .arg(PropertyListReader::kMaxArrayItems));
            return std::nullopt;
        }
        std::optional<PropertyListValue> value = readValue(depth + 1);
        if (!value)
            return std::nullopt;
        items.append(std::move(*value));
    }
    return std::nullopt;
}

std::optional<PropertyListValue> Parser::readScalar(const QString& element)
{
    if (element == QLatin1String("string")) {
        // String text is kept untrimmed, surrounding white space included, whereas numbers and
        // dates are trimmed.
        const std::optional<QString> text = readText();
        return text ? std::optional(PropertyListValue::string(*text)) : std::nullopt;
    }
    if (element == QLatin1String("real"))
        return readReal();
    if (element == QLatin1String("integer"))
        return readInteger();
    if (element == QLatin1String("true"))
        return readBoolean(true);
    if (element == QLatin1String("false"))
        return readBoolean(false);
    if (element == QLatin1String("date"))
        return readDate();
    if (element == QLatin1String("data"))
        return readData();
    fail(QStringLiteral("<%1> is not a property-list element").arg(element));
    return std::nullopt;
}

std::optional<PropertyListValue> Parser::readReal()
{
    const std::optional<QString> text = readText();
    if (!text)
        return std::nullopt;
    // Overflow also gives nothing, so "1e999" is reported as not a real number.
    const std::optional<double> value = RealText::parse(*text);
    if (!value) {
        fail(QStringLiteral("\"%1\" is not a real number").arg(excerpt(*text)));
        return std::nullopt;
    }
    return PropertyListValue::real(*value);
}

std::optional<PropertyListValue> Parser::readInteger()
{
    const std::optional<QString> text = readText();
    if (!text)
        return std::nullopt;
    QByteArray digits = text->trimmed().toLatin1();
    int base = 10;
    // from_chars takes no '+', so one is dropped: "+5" becomes "5". "+-5" keeps it and is refused,
    // where removal would have let it pass as -5.
    if (digits.startsWith('+') && digits.size() > 1 && digits[1] != '-')
        digits.remove(0, 1);
    // from_chars does not understand the prefix either, so "0x1F" becomes "1F" in base 16 and
    // gives 31. In "-0x10" the prefix is not at the front; base 10 stops at the 'x' and the text
    // is refused.
    if (digits.startsWith("0x") || digits.startsWith("0X")) {
        digits.remove(0, 2);
        base = 16;
    }
    std::int64_t value = 0;
    const char* last = digits.constData() + digits.size();
    const std::from_chars_result r = std::from_chars(digits.constData(), last, value, base);
    // With the prefix gone, "0x-1F" would otherwise read as -31.
    const bool signAfterPrefix = base == 16 && digits.startsWith('-');
    // Syntax is judged before range. On overflow from_chars still moves past all the digits, so
    // 9223372036854775808 passes this test and gets the range message below, while the same digits
    // followed by a letter are not an integer.
    if (r.ptr != last || digits.isEmpty() || signAfterPrefix ||
        r.ec == std::errc::invalid_argument) {
        fail(QStringLiteral("\"%1\" is not an integer").arg(excerpt(*text)));
        return std::nullopt;
    }
    if (r.ec == std::errc::result_out_of_range) {
        fail(QStringLiteral("the integer %1 is out of range").arg(excerpt(*text)));
        return std::nullopt;
    }
    return PropertyListValue::integer(value);
}

std::optional<PropertyListValue> Parser::readBoolean(bool value)
{
    // Reading the text also moves the stream onto the end tag; without it, the enclosing container
    // would take that tag for its own end.
    const std::optional<QString> text = readText();
    if (!text)
        return std::nullopt;
    if (!text->trimmed().isEmpty()) {
        fail(QStringLiteral("<%1/> holds text")
                 .arg(value ? QLatin1String("true") : QLatin1String("false")));
        return std::nullopt;
    }
    return PropertyListValue::boolean(value);
}

std::optional<PropertyListValue> Parser::readDate()
{
    const std::optional<QString> text = readText();
    if (!text)
        return std::nullopt;
    const QDateTime value = QDateTime::fromString(text->trimmed(), Qt::ISODate);
    if (!value.isValid()) {
        fail(QStringLiteral("\"%1\" is not a date").arg(excerpt(*text)));
        return std::nullopt;
    }
    return PropertyListValue::date(value);
}

std::optional<PropertyListValue> Parser::readData()
{
    const std::optional<QString> text = readText();
    if (!text)
        return std::nullopt;
    QByteArray base64 = text->toLatin1();
    // Strict decoding rejects white space, yet base64 in these files is commonly wrapped and
    // indented, so it is removed first. Other stray characters remain and make the decoding fail.
    base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail(QStringLiteral("<data> holds no valid base64 text"));
        return std::nullopt;
    }
    return PropertyListValue::data(decoded.decoded);
}

// After the root's end tag: only comments, processing instructions and
// white space may follow.
bool Parser::readEpilog()
{
    while (!xml_.atEnd()) {
        switch (xml_.readNext()) {
        case Type::Characters:
            if (!xml_.isWhitespace())
                return fail(QStringLiteral("text after the root element"));
            break;
        case Type::StartElement:
            return fail(QStringLiteral("a second root element"));
        case Type::EntityReference:
            return fail(QStringLiteral("entity references are not accepted"));
        case Type::Invalid:
            return false;
        default:
            break;
        }
    }
    // The loop also ends on an error, so leaving it is not proof of success.
    return !xml_.hasError();
}

// The value is held back until the epilog has been read: a good value followed by a second root or
// broken XML still yields nothing.
std::optional<PropertyListValue> Parser::parse()
{
    if (!readProlog())
        return std::nullopt;
    if (xml_.qualifiedName() != QLatin1String("plist")) {
        fail(QStringLiteral("the root element is <%1>, not <plist>")
                 .arg(xml_.qualifiedName().toString()));
        return std::nullopt;
    }
    if (!nextElement())
        return std::nullopt;
    if (xml_.isEndElement()) {
        fail(QStringLiteral("the property list holds no value"));
        return std::nullopt;
    }
    std::optional<PropertyListValue> value = readValue(1);
    // After the value the next tag must be the end tag of plist; a start tag here means a second
    // value.
    if (!value || !nextElement())
        return std::nullopt;
    if (!xml_.isEndElement()) {
        fail(QStringLiteral("the property list holds more than one value"));
        return std::nullopt;
    }
    if (!readEpilog())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<PropertyListValue> PropertyListReader::read(const QByteArray& bytes, QString* message)
{
    // Tested on the raw bytes first, so that a binary file gets a clear message in place of an XML
    // syntax error.
    if (bytes.startsWith("bplist")) {
        if (message)
            *message = QStringLiteral("binary property lists are not read, only the XML form");
        return std::nullopt;
    }
    Parser parser(bytes);
    std::optional<PropertyListValue> value = parser.parse();
    // The message lives in the parser's stream, so it is fetched before the parser goes out of
    // scope. On success *message is left untouched.
    if (!value && message)
        *message = parser.message();
    return value;
}
