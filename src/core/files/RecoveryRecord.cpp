/*
 * Converts a recovery record to the bytes of a property list and back. Decoding goes from the
 * general to the particular: the list must parse, then carry the format's mark and version, then
 * name one document, then hold contents that match their checksum. The first check to fail sets
 * the reason and ends the decoding, and the partly filled record is dropped.
 */
#include "RecoveryRecord.h"

#include "PropertyListReader.h"
#include "PropertyListWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kFormatKey = QStringLiteral("format");
const QString kFormat = QStringLiteral("Quenfar recovery");
const QString kVersionKey = QStringLiteral("version");
const QString kFileKey = QStringLiteral("file");
const QString kUntitledKey = QStringLiteral("untitled");
const QString kFileSizeKey = QStringLiteral("fileSize");
const QString kFileHashKey = QStringLiteral("fileSHA256");
const QString kDocumentKey = QStringLiteral("document");
const QString kDocumentHashKey = QStringLiteral("documentSHA256");
// decode accepts exactly this number, so raising it makes files already written unreadable unless
// decode also learns to take the old one.
constexpr int kVersion = 1;
// The length in bytes of a SHA-256 digest.
constexpr int kHashLength = 32;

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A value of another type counts as missing, so callers can use asString, asInteger or asData
// without checking the type again.
const PropertyListValue* entry(const PropertyListValue& root, const QString& key,
                               PropertyListValue::Type type)
{
    const PropertyListValue* value = root.find(key);
    return value && value->type() == type ? value : nullptr;
}

// Returns false so that a check can set the reason and give up in one return statement. The reason
// is written without a null test: callers must pass a string.
bool fail(QString* reason, const QString& why)
{
    *reason = why;
    return false;
}

// Which document it was: exactly one of an absolute path and an untitled
// name.
bool decodeIdentity(const PropertyListValue& root, RecoveryRecord* record, QString* reason)
{
    using Type = PropertyListValue::Type;
    const PropertyListValue* file = entry(root, kFileKey, Type::String);
    const PropertyListValue* untitled = entry(root, kUntitledKey, Type::String);
    // Equal when both keys are present or both are absent; either way the document is not
    // identified.
    if (bool(file) == bool(untitled))
        return fail(reason, QStringLiteral("it names no document, or two"));
    if (untitled) {
        record->untitledName = untitled->asString();
        // For an empty name the right side runs, sets the reason and yields false.
        return !record->untitledName.isEmpty() || fail(reason, QStringLiteral("an empty name"));
    }
    record->filePath = file->asString();
    if (!QDir::isAbsolutePath(record->filePath))
        return fail(reason, QStringLiteral("the document's file is not an absolute path"));
    const PropertyListValue* size = entry(root, kFileSizeKey, Type::Integer);
    const PropertyListValue* hash = entry(root, kFileHashKey, Type::Data);
    // Size and hash are stored together or not at all. Once the first test has passed, a present
    // size implies a present hash, so the second may use both. With neither, the record is still
    // good and onDisk stays empty.
    if (bool(size) != bool(hash) ||
        (size && (size->asInteger() < 0 || hash->asData().size() != kHashLength)))
        return fail(reason, QStringLiteral("what the document's file held is not readable"));
    if (size)
        record->onDisk = FileFingerprint(size->asInteger(), hash->asData());
    return true;
}

bool decodeDocument(const PropertyListValue& root, RecoveryRecord* record, QString* reason)
{
    using Type = PropertyListValue::Type;
    const PropertyListValue* document = entry(root, kDocumentKey, Type::Data);
    const PropertyListValue* hash = entry(root, kDocumentHashKey, Type::Data);
    if (!document || !hash)
        return fail(reason, QStringLiteral("it holds no document"));
    record->document = document->asData();
    // A hash of the wrong length needs no test of its own, since it cannot equal the computed one.
    if (sha256(record->document) != hash->asData())
        return fail(reason, QStringLiteral("the document's checksum does not match"));
    return true;
}

} // namespace

QString RecoveryRecord::displayName() const
{
    // A record with the path /data/head.xml shows "head.xml".
    return filePath.isEmpty() ? untitledName : QFileInfo(filePath).fileName();
}

std::optional<QByteArray> RecoveryRecord::encode(QString* reason) const
{
    PropertyListValue root;
    root.insert(kFormatKey, PropertyListValue::string(kFormat));
    root.insert(kVersionKey, PropertyListValue::integer(kVersion));
    // The path wins if both names are set, so just one identity key is written, as decodeIdentity
    // requires. An empty untitled name is written without complaint here, but decode refuses it.
    if (filePath.isEmpty()) {
        root.insert(kUntitledKey, PropertyListValue::string(untitledName));
    } else {
        root.insert(kFileKey, PropertyListValue::string(filePath));
        // Only a document with a file can have a fingerprint, so it is written in this branch
        // alone.
        if (onDisk) {
            root.insert(kFileSizeKey, PropertyListValue::integer(onDisk->size()));
            root.insert(kFileHashKey, PropertyListValue::data(onDisk->sha256()));
        }
    }
    root.insert(kDocumentKey, PropertyListValue::data(document));
    root.insert(kDocumentHashKey, PropertyListValue::data(sha256(document)));
    return PropertyListWriter::write(root, reason);
}

std::optional<RecoveryRecord> RecoveryRecord::decode(const QByteArray& bytes, QString* reason)
{
    QString message;
    // The reader's message goes into a local string first, so that the reason can put its own
    // words before it.
    const std::optional<PropertyListValue> root = PropertyListReader::read(bytes, &message);
    if (!root) {
        *reason = QStringLiteral("not a property list: ") + message;
        return std::nullopt;
    }
    const PropertyListValue* format = entry(*root, kFormatKey, PropertyListValue::Type::String);
    const PropertyListValue* version = entry(*root, kVersionKey, PropertyListValue::Type::Integer);
    // Checked before the version, so that some other property list with a "version" entry is not
    // reported as a recovery file of that version.
    if (!format || format->asString() != kFormat || !version) {
        *reason = QStringLiteral("not a Quenfar recovery file");
        return std::nullopt;
    }
    if (version->asInteger() != kVersion) {
        *reason = QStringLiteral("a recovery file of version %1").arg(version->asInteger());
        return std::nullopt;
    }
    RecoveryRecord record;
    // The document is hashed only once its identity has been accepted.
    if (!decodeIdentity(*root, &record, reason) || !decodeDocument(*root, &record, reason))
        return std::nullopt;
    return record;
}
