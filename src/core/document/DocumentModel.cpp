/*
 * Loads and saves a document in steps that the caller drives. readFromData parses and checks the
 * bytes and keeps the dictionary, leaving settings, points and volume as they were; restore then
 * applies it. The document folder has to be set before restore, because the stored volume's paths
 * are resolved against it. dataOfType goes the other way and builds a new dictionary from the
 * current state, not from the one last read.
 */
#include "DocumentModel.h"

#include "DocumentFormat.h"
#include "EditorDefaults.h"
#include "PropertyListReader.h"
#include "PropertyListWriter.h"
#include "VolumeReference.h"
#include "VolumeSource.h"

#include <QFileInfo>
#include <QtGlobal>

namespace {

// Hands the error to the caller's slot, or logs it when there is none.
void report(DocumentError* slot, const DocumentError& error, const char* operation)
{
    if (slot)
        *slot = error;
    else
        qWarning("%s failed with %s", operation, qUtf8Printable(error.failureReason));
}

} // namespace

// The two size members are declared before the transfer functions and so are built first.
// Reordering them in the class would hand tf2D_ and tf3D_ sizes that do not exist yet.
DocumentModel::DocumentModel()
    : defaultSize2D_(kTransferFunctionEditorWidth, kTransferFunctionEditorHeight),
      defaultSize3D_(kTransferFunctionEditorWidth, kTransferFunctionEditorHeight),
      settings_(SettingsSet::defaults()),
      tf2D_(defaultSize2D_, kTransferFunction2DCantChangeOpacity),
      tf3D_(defaultSize3D_, kTransferFunction3DCantChangeOpacity)
{
}

DocumentModel::DocumentModel(const EditorSize& size2D, const EditorSize& size3D)
    : defaultSize2D_(kTransferFunctionEditorWidth, kTransferFunctionEditorHeight),
      defaultSize3D_(kTransferFunctionEditorWidth, kTransferFunctionEditorHeight),
      settings_(SettingsSet::defaults()), tf2D_(size2D, kTransferFunction2DCantChangeOpacity),
      tf3D_(size3D, kTransferFunction3DCantChangeOpacity)
{
}

std::optional<QByteArray> DocumentModel::dataOfType(const QString& /*typeName*/,
                                                    DocumentError* error) const
{
    PropertyListValue root = DocumentFormat::encode(settings_, *tf2D_.points(), *tf3D_.points());
    // A built-in dataset needs no file.
    if (volume_.isFile() && settings_.datasetPopUp >= VolumeSource::kFirstFileIndex) {
        VolumeReference::encode(root, volume_.path(), documentFolder_, volume_.window());
        VolumeReference::encodeTimePoint(root, volume_.timePoint(), volume_.timePoints());
        VolumeReference::encodeLevel(root, volume_.level());
    }
    QString message;
    std::optional<QByteArray> bytes = PropertyListWriter::write(root, &message);
    if (!bytes)
        report(error, DocumentError::writeFailure(message), "dataFromPropertyList");
    return bytes;
}

bool DocumentModel::readFromData(const QByteArray& data, const QString& /*typeName*/,
                                 DocumentError* error)
{
    QString message;
    std::optional<PropertyListValue> root = PropertyListReader::read(data, &message);
    if (root) {
        // Dropping the root sends a well-formed file with unusable contents through the same
        // failure exit as a parse error, with the problem as the reason.
        if (std::optional<QString> problem = DocumentFormat::findProblem(*root)) {
            message = *problem;
            root.reset();
        }
    }
    if (!root) {
        report(error, DocumentError::readFailure(message), "propertyListFromData");
        return false;
    }
    // Reached after both checks have passed, so a failed read cannot replace the dictionary kept
    // from an earlier one.
    initDict_ = std::move(root);
    return true;
}

void DocumentModel::restore()
{
    if (!initDict_)
        return;
    DocumentFormat::restoreSettings(*initDict_, settings_);
    // storedVolume decodes the dictionary into a record of its own, so it does not depend on the
    // settings restored just above.
    volume_ = storedVolume();
    if (const PropertyListValue* points = initDict_->find(DocumentFormat::key2D()))
        tf2D_.setPoints(DocumentFormat::restorePoints(*points));
    if (const PropertyListValue* points = initDict_->find(DocumentFormat::key3D()))
        tf3D_.setPoints(DocumentFormat::restorePoints(*points));
}

QStringList DocumentModel::storedVolumeCandidates() const
{
    return initDict_ ? VolumeReference::candidates(*initDict_, documentFolder_) : QStringList();
}

QString DocumentModel::storedVolumeMissingPath() const
{
    return initDict_ ? VolumeReference::missingPath(*initDict_, documentFolder_) : QString();
}

QString DocumentModel::storedVolumeFile() const
{
    // Looks at the disk on each call, so the answer can change while the dictionary stays the
    // same.
    for (const QString& path : storedVolumeCandidates())
        if (QFileInfo(path).isFile() || QFileInfo(path).isDir())
            return path;
    return QString();
}

std::optional<IntensityWindow> DocumentModel::storedVolumeMapping() const
{
    return initDict_ ? VolumeReference::mapping(*initDict_) : std::nullopt;
}

VolumeChoice DocumentModel::storedVolume() const
{
    if (!initDict_)
        return VolumeChoice();
    SettingsSet stored = SettingsSet::defaults();
    // Going through restoreSettings gives the same clamped index that restore() puts into the
    // settings; a missing dataset key reads as 0.
    DocumentFormat::restoreSettings(*initDict_, stored);
    const int index = stored.datasetPopUp;
    if (index < VolumeSource::kFirstFileIndex)
        return VolumeChoice::builtIn(index);
    // A file that is not found still gives a file choice, so the caller can name the path that is
    // missing.
    const QString found = storedVolumeFile();
    return VolumeChoice::file(found.isEmpty() ? storedVolumeMissingPath() : found,
                              storedVolumeMapping())
        .atTime(VolumeReference::timePoint(*initDict_))
        .atLevel(VolumeReference::level(*initDict_));
}
