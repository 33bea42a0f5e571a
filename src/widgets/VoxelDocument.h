#pragma once

#include "Document.h"
#include "DocumentState.h"
#include "DocumentVolume.h"
#include "RenderDocument.h"
#include "SettingsSet.h"

#include <QSize>
#include <functional>
#include <memory>

class CocoaOpenGLView;
class DocumentModel;
class FloatSlider;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class RenderViewInteraction;
class TransferFunctionView;
struct Notification;
namespace Ui {
class VoxelDocument;
}

// A document: its window with the render view and the floating settings
// panel, its settings record and both transfer functions (kept by the plain
// DocumentModel), and the panel's handlers. The record is kept equal to the
// controls: a control's change is written into it before the handler runs.
// Each change of the record or the points, from the panel, the view or the
// editors, then becomes an undo step (DocumentStateCommand) holding both
// states whole; a load of another volume ends the history.
class VoxelDocument : public Document, public RenderDocument {
    Q_OBJECT

public:
    // The height by which the panel's 3D layout exceeds its 2D layout.
    static constexpr int kPanelHeightDifference = 47;
    // The gap between a window and its panel, and the cascade of new windows:
    // each is this much below and right of the last, for this many windows.
    static constexpr int kPanelGap = 8;
    static constexpr int kCascadeStep = 28;
    static constexpr int kCascadeRoom = 4;
    // A window manager's decoration at most: borders and a title bar.
    static constexpr QSize kDecoration{12, 32};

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
    // Puts the settings panel beside its window where the screen allows,
    // otherwise over the window's right edge.
    void placePanel();
    // View > Show Settings: the panel back in front, also after the user
    // closed it.
    void showSettingsPanel();
    // View > Reset View: the current mode's zoom and shifts back to their
    // defaults, in 2D the zoom at which the whole slice fits the view.
    void resetView();
    // The control of a setting: each is named after its setting. By name
    // for names from outside (the tests); code reaches a setting by its
    // field.
    QWidget* control(const QString& settingName) const;
    QWidget* control(const SettingDescriptor& setting) const;
    FloatSlider* slider(float SettingsSet::*field) const;

    // The panel's handlers; `sender` is the control that triggered them, or
    // nullptr when the document calls them itself.
    void settingsChanged(QObject* sender);
    void presetAction(QObject* sender);
    void modusSettingsChanged(QObject* sender);
    void method2DSettingsChanged(QObject* sender);
    void stepsizeSettingsChanged(QObject* sender);
    void stepsize3DSettingsChanged(QObject* sender);
    void dataSettingsChanged(QObject* sender);
    // The end of the load dataSettingsChanged began, at once or when a file
    // read on its own thread is in: the edited mark and the history.
    void volumeLoadEnded(bool replaced);
    void transferFunctionChanged(const Notification& notification);

    // The title an undo step of the setting takes: its control's label as
    // the panel shows it, without the parenthesis ("Latitude").
    QString settingTitle(const SettingDescriptor& setting) const;
    // The record and both point lists as they are now.
    DocumentState currentState() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    void addPresetButton(QLabel* caption, TransferFunctionView* editor);
    void addViewMenu();
    void addEditMenu();
    // Pushes an undo step from the last recorded state to the current one,
    // when they differ; steps of one gesture merge.
    void recordChange(const QString& name);
    void resyncRecording();
    void beginGesture();
    void endGesture();
    void applyState(const DocumentState& state);
    void connectGestures();
    static QString transferFunctionEditName(const TransferFunction::PointList& before,
                                            const TransferFunction::PointList& after);
    void placeWindow();
    int openDocumentWindows() const;
    void windowEvent(QEvent* event);
    void windowExposed();
    void layOutPanelFor3D();
    void configureControls();
    void connectControls();
    void connectControl(const SettingDescriptor& setting);
    void runHandler(SettingHandler handler, QObject* sender);
    // Sets a control from the record without firing its handler, then reads
    // it back, so that a value the control cannot hold (outside its range)
    // leaves the record equal to the control.
    void showInControl(const SettingDescriptor& setting);
    void showRecordInControls();
    void shareEditorPoints();
    void setRotation(float longitude, float latitude, float orientation);
    float fittingZoom2D() const;
    void fitNewDocumentIn2D();
    void stepsFieldEdited();
    QString suggestedExportPath(const QString& suffix) const;
    void showExportError(const QString& description, const QString& reason);

    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<Ui::VoxelDocument> ui_;
    std::unique_ptr<DocumentModel> model_;
    std::unique_ptr<DocumentVolume> volume_;
    RenderViewInteraction* interaction_ = nullptr; // a child of the render view
    bool fittedIn2D_ = false;
    bool panelPending_ = false;  // to show once the window is on screen
    bool panelClosed_ = false;   // by the user, with its close button
    bool panelReturns_ = false;  // on this window's next activation
    DocumentState recorded_;     // the state the last undo step ended in
    int gesture_ = 0;            // the number of the gesture under way, or of the next edit
    int gestureDepth_ = 0;       // gestures open (a drag of a slider, in the view, in an editor)
    bool applyingState_ = false; // an undo or redo is setting the document
};
