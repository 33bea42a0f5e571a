/*
 * Reads the start of a NRRD file and records the encoding, the skips, the data files and where
 * attached data begins. read cuts the header into lines and hands them in order to a Parser, which
 * writes into the very NrrdHeader that read returns. The Parser answers false at the blank line or
 * at a problem, and that ends the reading. Some malformed lines are passed over without a problem,
 * because teem refuses them itself.
 */
#include "NrrdHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace {

NrrdHeader::Encoding encodingOf(const QString& value)
{
    // Spellings are compared in lower case. One not listed gives Unknown instead of a problem,
    // which leaves the decision to the caller.
    const QString v = value.toLower();
    if (v == QLatin1String("raw"))
        return NrrdHeader::Encoding::Raw;
    if (v == QLatin1String("txt") || v == QLatin1String("text") || v == QLatin1String("ascii"))
        return NrrdHeader::Encoding::Text;
    if (v == QLatin1String("hex"))
        return NrrdHeader::Encoding::Hex;
    if (v == QLatin1String("gz") || v == QLatin1String("gzip"))
        return NrrdHeader::Encoding::Gzip;
    if (v == QLatin1String("bz2") || v == QLatin1String("bzip2"))
        return NrrdHeader::Encoding::Bzip2;
    return NrrdHeader::Encoding::Unknown;
}

std::optional<qint64> integerOf(const QString& value)
{
    // Only the first word counts, and it must be a number as a whole: "12 rest" gives 12, "12x"
    // gives nothing. The skips then fall back to 0.
    bool ok = false;
    const qint64 v =
        value.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toLongLong(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

// teem takes a data file name holding "%" and digits and "d" for a pattern,
// and hands the rest of the name to sprintf as it is: a pattern must hold
// that one conversion and nothing else sprintf would act on.
struct Pattern {
    // The literal text around the number, with each "%%" already reduced to "%".
    QString before;
    QString after;
    int width = 0;
    bool zeros = false;

    QString name(qint64 n) const
    {
        // Pads as sprintf does, the sign counting towards the width. With width 4, −7 becomes
        // "007" and then "-007" when zeros is set, and "-7" with two spaces before it when not.
        QString digits = QString::number(n < 0 ? -n : n);
        const int sign = n < 0 ? 1 : 0;
        if (zeros)
            digits = digits.rightJustified(width - sign, QLatin1Char('0'));
        if (sign)
            digits.prepend(QLatin1Char('-'));
        return before + digits.rightJustified(width, QLatin1Char(' ')) + after;
    }
};

// Whether teem reads `name` as a pattern (its first conversion is an
// integer's), and then the pattern, when it is one that is safe to hand on.
bool looksLikePattern(const QString& name)
{
    // "%%" is stepped over as a pair, so "a%%d" holds no conversion while "a%03d" does. The end is
    // not anchored: what follows the first conversion is for patternOf to judge.
    static const QRegularExpression first(QStringLiteral("^(?:[^%]|%%)*%[0-9]*d"));
    return first.match(name).hasMatch();
}

std::optional<Pattern> patternOf(const QString& name)
{
    // Anchored at both ends, so a second conversion anywhere in the name fails the match, and so
    // does a width of more than three digits after the optional 0. "a%03d.raw" gives "a", zeros,
    // width 3 and ".raw".
    static const QRegularExpression whole(
        QStringLiteral("^((?:[^%]|%%)*)%(0?)([0-9]{0,3})d((?:[^%]|%%)*)$"));
    const QRegularExpressionMatch m = whole.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    Pattern p;
    p.before = m.captured(1).replace(QLatin1String("%%"), QLatin1String("%"));
    p.zeros = !m.captured(2).isEmpty();
    p.width = m.captured(3).toInt();
    p.after = m.captured(4).replace(QLatin1String("%%"), QLatin1String("%"));
    return p;
}

// Carries the state between lines: once a LIST field is met, the lines up to the blank one are
// file names, not fields.
class Parser {
public:
    Parser(const QString& path, NrrdHeader& header) : folder_(QFileInfo(path).dir()), h_(header) {}

    // One line of the header after the magic; false once it has ended.
    bool line(const QByteArray& text)
    {
        if (text.isEmpty())
            return false;
        // Comes before the tests for comments and colons, since a listed file name may hold "#" or
        // ":" itself.
        if (list_)
            return listed(text);
        // Must stay ahead of the length check, so that a long comment or key/value pair does not
        // get the file refused.
        if (text.startsWith('#') || text.contains(":=") || text.startsWith("content:"))
            return true; // comments, key/value pairs and the content: teem keeps them as text
        if (text.size() > NrrdHeader::kFieldLimit) {
            fail(QStringLiteral("a field line of %1 characters (at most %2 are taken)")
                     .arg(text.size())
                     .arg(NrrdHeader::kFieldLimit));
            return false;
        }
        const qsizetype colon = text.indexOf(':');
        if (colon < 0)
            return true; // teem refuses it itself
        // Case and runs of spaces in a field's name do not matter: "Data  File" arrives as "data
        // file".
        field(QString::fromLatin1(text.left(colon)).simplified().toLower(),
              QString::fromLatin1(text.mid(colon + 1)).trimmed());
        return h_.problem.isEmpty();
    }

private:
    void fail(const QString& why)
    {
        // The first problem stays; a later one does not replace it.
        if (h_.problem.isEmpty())
            h_.problem = why;
    }

    QString pathOf(const QString& name) const
    {
        return QFileInfo(name).isAbsolute() ? name : folder_.filePath(name);
    }

    void field(const QString& name, const QString& value)
    {
        if (name == QLatin1String("encoding")) {
            h_.encoding = encodingOf(value);
        } else if (name == QLatin1String("line skip") || name == QLatin1String("lineskip")) {
            h_.lineSkip = integerOf(value).value_or(0);
        } else if (name == QLatin1String("byte skip") || name == QLatin1String("byteskip")) {
            h_.byteSkip = integerOf(value).value_or(0);
        } else if (name == QLatin1String("data file") || name == QLatin1String("datafile")) {
            dataFile(value);
        }
    }

    void dataFile(const QString& value)
    {
        const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The whole value is tested, but pattern takes the name from the first word alone: a name
        // with a space before its conversion ends as a problem.
        if (looksLikePattern(value)) {
            pattern(parts);
        } else if (value.startsWith(QLatin1String("LIST"))) {
            list_ = true;
        } else {
            h_.dataFiles << pathOf(value);
        }
    }

    void pattern(const QStringList& parts)
    {
        const std::optional<Pattern> p = patternOf(parts.value(0));
        if (!p) {
            fail(QStringLiteral("a data file pattern “%1” that is more than a name with one "
                                "number in it")
                     .arg(parts.value(0)));
            return;
        }
        bool ok[3] = {};
        const qint64 low = parts.value(1).toLongLong(&ok[0]);
        const qint64 high = parts.value(2).toLongLong(&ok[1]);
        const qint64 step = parts.value(3).toLongLong(&ok[2]);
        // A missing word is empty and fails its conversion. The step must lead from low to high,
        // and be positive when the two are equal. A fifth word is allowed but not read.
        if (parts.size() < 4 || parts.size() > 5 || !ok[0] || !ok[1] || !ok[2] || step == 0 ||
            (step > 0) != (high >= low))
            return; // teem refuses it itself
        // Both ends count when the step meets them: 1 to 10 by 3 gives 9 / 3 + 1 = 4 names (1, 4,
        // 7, 10), 1 to 9 by 3 gives 8 / 3 + 1 = 3. The limit is checked before a single name is
        // built.
        const qint64 count = (high - low) / step + 1;
        if (count > NrrdHeader::kMostDataFiles) {
            fail(QStringLiteral("a data file pattern naming %1 files").arg(count));
            return;
        }
        for (qint64 n = low, i = 0; i < count; n += step, ++i)
            h_.dataFiles << pathOf(p->name(n));
    }

    bool listed(const QByteArray& text)
    {
        if (text.size() > NrrdHeader::kFieldLimit) {
            fail(QStringLiteral("a data file name of %1 characters").arg(text.size()));
            return false;
        }
        // Tested before the name is added, so the list never grows past the limit.
        if (h_.dataFiles.size() >= NrrdHeader::kMostDataFiles) {
            fail(QStringLiteral("a list of more than %1 data files")
                     .arg(NrrdHeader::kMostDataFiles));
            return false;
        }
        h_.dataFiles << pathOf(QString::fromLocal8Bit(text).trimmed());
        return true;
    }

    QDir folder_;
    NrrdHeader& h_;
    bool list_ = false;
};

} // namespace

NrrdHeader NrrdHeader::read(const QString& path)
{
    NrrdHeader header;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return header; // ITK's reader says why
    const QByteArray head = file.read(kHeaderLimit);
    if (!head.startsWith("NRRD000"))
        return header;
    header.isNrrd = true;
    Parser parser(path, header);
    // Without a newline indexOf gives −1 and start becomes 0: the loop is skipped and dataOffset
    // is 0.
    qsizetype start = head.indexOf('\n') + 1;
    while (start > 0 && start < head.size()) {
        qsizetype end = head.indexOf('\n', start);
        // The read filled the limit and stopped within a line, so the rest of the header was not
        // seen.
        if (end < 0 && head.size() == kHeaderLimit) {
            header.problem = QStringLiteral("a header longer than %1 bytes").arg(kHeaderLimit);
            break;
        }
        if (end < 0)
            end = head.size(); // a detached header may end with the file
        QByteArray text = head.mid(start, end - start);
        // With CRLF line ends the blank line would otherwise hold one character and not end the
        // header.
        if (text.endsWith('\r'))
            text.chop(1);
        // Moved on before the line is parsed: when the blank line stops the loop, start already
        // points at the first byte after it.
        start = end + 1;
        if (!parser.line(text))
            break;
    }
    // A last line without a newline leaves start one past the end of head, hence the minimum.
    header.dataOffset = std::uint64_t(std::min(start, head.size()));
    return header;
}
