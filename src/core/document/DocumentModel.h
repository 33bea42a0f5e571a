#pragma once

#include "DocumentError.h"
#include "FixedEditorSize.h"
#include "PropertyListValue.h"
#include "RenderDocument.h"
#include "SettingsSet.h"
#include "TransferFunction.h"
#include "VolumeChoice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The plain-logic core of a document: its settings set, its two transfer
// functions (the 2D one restricted, the 3D one normal), the dictionary kept
// from the last successful read, and the reading, writing and restoring of
// its file. Knows no window: the widget document drives it and mirrors the
// record into its controls; the command line uses it as it is.
class DocumentModel : public RenderDocument {
public:
    // Editors of the size of the document window's editors.
    DocumentModel();
    // Editors whose size is supplied from outside (non-owning references
    // that must outlive the model); the default points are made from the
    // sizes at this moment.
    DocumentModel(const EditorSize& size2D, const EditorSize& size3D);

    DocumentModel(const DocumentModel&) = delete;
    DocumentModel& operator=(const DocumentModel&) = delete;

    SettingsSet& settings() { return settings_; }
    const SettingsSet& settings() const override { return settings_; }
    TransferFunction& transferFunction2DView() { return tf2D_; }
    const TransferFunction& transferFunction2DView() const override { return tf2D_; }
    TransferFunction& transferFunction3DView() { return tf3D_; }
    const TransferFunction& transferFunction3DView() const override { return tf3D_; }

    // The volume this document shows: what a save names, what the status
    // bar and the recent list show. A new document shows the first built-in
    // dataset; restore() sets what the read document names (see
    // storedVolume); the document window sets each volume it shows, and
    // only once it is shown, so that a save during a load names the volume
    // on screen.
    const VolumeChoice& volume() const { return volume_; }
    void setVolume(const VolumeChoice& volume) { volume_ = volume; }

    // The folder the document is read from or saved into, for the stored
    // volume's relative path (VolumeReference); empty for a new document.
    void setDocumentFolder(const QString& folder) { documentFolder_ = folder; }
    // The paths the last read document names for its volume, in the order
    // to try (VolumeReference::candidates), and the one to name when none
    // exists.
    QStringList storedVolumeCandidates() const;
    QString storedVolumeMissingPath() const;
    // The first candidate that exists (a file, or a folder of a DICOM
    // series), or empty.
    QString storedVolumeFile() const;
    // The mapping the last read document keeps for its volume file.
    std::optional<IntensityWindow> storedVolumeMapping() const;
    // The volume the last read document names: its built-in dataset, or its
    // file where it was found (else where it was last, or no path for a
    // document that names none) with the mapping it keeps.
    VolumeChoice storedVolume() const;

    // The root dictionary of the last successful read; none for a new document.
    const std::optional<PropertyListValue>& initDict() const { return initDict_; }

    // The file's bytes from the current settings and points (XML property
    // list); when the dataset setting names a file and volume() is one,
    // where it is and its mapping (VolumeReference). On failure nothing, with the error
    // in `error` or, without a slot, the log line "dataFromPropertyList failed with ...". The type
    // name is not consulted: there is one format.
    std::optional<QByteArray> dataOfType(const QString& typeName, DocumentError* error) const;

    // Parses and checks `data` and keeps it as initDict. On failure returns
    // false, keeps the previous initDict and reports through `error` or, when
    // it is null, the log line "propertyListFromData failed with ...".
    bool readFromData(const QByteArray& data, const QString& typeName, DocumentError* error);

    // Sets every setting from initDict (a missing key as 0) and the volume
    // (storedVolume), then each editor whose key is present gets a new list
    // of the stored points; an editor whose key is missing keeps its points. Does nothing without
    // initDict. Notifies nobody: there is nothing to notify in the core.
    void restore();

private:
    FixedEditorSize defaultSize2D_;
    FixedEditorSize defaultSize3D_;
    SettingsSet settings_;
    TransferFunction tf2D_;
    TransferFunction tf3D_;
    std::optional<PropertyListValue> initDict_;
    QString documentFolder_;
    VolumeChoice volume_;
};
