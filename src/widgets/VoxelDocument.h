#pragma once

#include "Document.h"
#include "DocumentState.h"
#include "DocumentVolume.h"
#include "RenderDocument.h"
#include "SettingsSet.h"

#include <functional>
#include <memory>

class CocoaOpenGLView;
class DisplayWindowControl;
class DocumentExporter;
class DocumentModel;
class FloatSlider;
class QLabel;
class QLineEdit;
class QMainWindow;
class PatientViewControls;
class RenderViewInteraction;
class SettingsPanelBinding;
class TimeControl;
class TransferFunctionView;
class UndoRecorder;
class ViewFit;
class WindowPlacer;
struct Notification;
namespace Ui {
class VoxelDocument;
}

// A document: its window with the render view and the floating settings
// panel, its settings record and both transfer functions (kept by the plain
// DocumentModel). It makes the window and wires its parts: the panel's
// controls are kept equal to the record by SettingsPanelBinding, each change
// of the record or the points becomes an undo step through UndoRecorder, the
// window and its panel are placed by WindowPlacer, and DocumentExporter
// writes the exports. A load of another volume ends the history.
class VoxelDocument : public Document, public RenderDocument {
    Q_OBJECT

public:
    VoxelDocument();
    ~VoxelDocument() override;

    static QString windowNibName() { return QStringLiteral("VoxelDocument"); }

    // Document
    std::optional<QByteArray> dataOfType(const QString& typeName, DocumentError* error) override;
    bool readFromData(const QByteArray& data, const QString& typeName,
                      DocumentError* error) override;
    void makeWindow() override;
    QWidget* window() const override;
    void documentWasReverted() override;
    void anotherDocumentOpened() override;
    void addOpenActions(QMenu* fileMenu) override;
    void addExportActions(QMenu* fileMenu) override;
    // Not while a volume is being loaded into it: the volume is the user's.
    bool isUntouched() const override;

    // File > Open Volume…: always asks for a volume file and loads it; a
    // cancel changes nothing.
    void openVolume();
    // Shows the volume at `path` (a file, or a folder of a DICOM series):
    // named on the command line or dropped on the window. A file that does
    // not load leaves the volume on screen.
    void openVolumeFile(const QString& path) override;

    // File > Export Image…: the view at its size or one the user types,
    // rendered again by the same passes, as a PNG.
    void exportImage();
    // File > Export Colour Table…: the current mode's 256-entry table as CSV.
    void exportColourTable();

    // RenderDocument
    const SettingsSet& settings() const override;
    const TransferFunction& transferFunction2DView() const override;
    const TransferFunction& transferFunction3DView() const override;
    void documentFolderChosen(const QString& folder) override;
    // Shows why a volume file the user picked could not be loaded: the
    // critical "Quenfar" alert with the file and what was wrong with it as
    // its informative text, unless replaced (tests). Both texts also go to
    // standard error.
    void setVolumeAlert(DocumentVolume::Alert alert) { volume_->setAlert(std::move(alert)); }

    DocumentModel& model() { return *model_; }
    // How the document comes to show its volumes: the question, the load,
    // the reading under way.
    DocumentVolume& volume() { return *volume_; }

    // The interface's parts, for the application and the tests.
    CocoaOpenGLView* oglview() const;
    QWidget* settingsPanel() const;
    QWidget* view2d() const;
    QWidget* view3d() const;
    QLabel* sliceLabel() const;
    QLabel* steps2DLabel() const;
    QLabel* steps3DLabel() const;
    QLabel* stepsize3DLabel() const;
    QLineEdit* stepsize3DTextField() const;
    TransferFunctionView* transferFunction2DEditor() const;
    TransferFunctionView* transferFunction3DEditor() const;
    // The time points of a 4D volume; hidden for a 3D one.
    TimeControl* timeControl() const { return timeControl_; }
    // Puts the settings panel beside its window where the screen allows,
    // otherwise over the window's right edge.
    void placePanel();
    // View > Show Settings: the panel back in front, also after the user
    // closed it.
    void showSettingsPanel();
    // View > Reset View: the current mode's zoom and shifts back to their
    // defaults, in 2D the zoom at which the whole slice fits the view.
    void resetView();
    // The panel's controls and their handlers.
    SettingsPanelBinding& panelBinding() const { return *binding_; }
    // The control of a setting (SettingsPanelBinding).
    QWidget* control(const QString& settingName) const;
    QWidget* control(const SettingDescriptor& setting) const;
    FloatSlider* slider(float SettingsSet::*field) const;

    // The dataset pop-up's handler; `sender` is the control that triggered
    // it, or nullptr when the document calls it itself.
    void dataSettingsChanged(QObject* sender);
    // The end of the load dataSettingsChanged began, at once or when a file
    // read on its own thread is in: the edited mark and the history.
    void volumeLoadEnded(bool replaced);
    void transferFunctionChanged(const Notification& notification);

    // The record and both point lists as they are now.
    DocumentState currentState() const;

private:
    void awakeFromNib();
    void addPresetButton(QLabel* caption, TransferFunctionView* editor);
    void addDisplayWindowControl();
    void addViewMenu();
    void connectTimeControl();
    void addEditMenu();
    // What an undo or redo does (UndoRecorder).
    void applyState(const DocumentState& state);
    void shareEditorPoints();

    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<Ui::VoxelDocument> ui_;
    std::unique_ptr<DocumentModel> model_;
    std::unique_ptr<DocumentVolume> volume_;
    RenderViewInteraction* interaction_ = nullptr;   // a child of the render view
    TimeControl* timeControl_ = nullptr;             // a child of the status bar
    DisplayWindowControl* windowControl_ = nullptr;  // a child of the 2D editor
    PatientViewControls* patientControls_ = nullptr; // a child of this document
    std::unique_ptr<UndoRecorder> recorder_;
    std::unique_ptr<WindowPlacer> placer_;
    std::unique_ptr<SettingsPanelBinding> binding_;
    std::unique_ptr<DocumentExporter> exporter_;
    std::unique_ptr<ViewFit> fit_;
};
