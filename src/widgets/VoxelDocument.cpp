#include "VoxelDocument.h"

#include "CocoaOpenGLView.h"
#include "DisplayWindowControl.h"
#include "DocumentExporter.h"
#include "DocumentModel.h"
#include "FatalError.h"
#include "FloatSlider.h"
#include "NotificationCenter.h"
#include "PanelAnimator.h"
#include "PatientViewControls.h"
#include "RememberedState.h"
#include "RenderMethods.h"
#include "RenderViewInteraction.h"
#include "SettingsPanelBinding.h"
#include "SettingsSet.h"
#include "TimeControl.h"
#include "TransferFunctionChanged.h"
#include "TransferFunctionMenus.h"
#include "TransferFunctionPresetButton.h"
#include "TransferFunctionView.h"
#include "UndoRecorder.h"
#include "ViewFit.h"
#include "Volume.h"
#include "VolumeFileDialog.h"
#include "VolumeSource.h"
#include "VolumeZarrExport.h"
#include "WindowPlacer.h"
#include "ui_VoxelDocument.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QUndoStack>

namespace {

const QString kTransferFunctionChanged = transferFunctionChangedNotification();

} // namespace

VoxelDocument::VoxelDocument()
    : window_(std::make_unique<QMainWindow>()), ui_(std::make_unique<Ui::VoxelDocument>())
{
    // The interface is built here but set up (awakeFromNib) only in
    // makeWindow, after an opened file has been read; nothing is shown
    // before then.
    ui_->setupUi(window_.get());
    // The interface file keeps the panel inside the window; it floats beside
    // it as a tool window, which stays above its document window.
    ui_->settingsPanel->setParent(window_.get(), Qt::Tool);
    // The editors' sizes are part of what their transfer functions evaluate
    // to: a layout that squeezed one (the hidden mode's, or both before the
    // panel is first laid out) would change the colour table under it.
    for (TransferFunctionView* editor : {transferFunction2DEditor(), transferFunction3DEditor()})
        editor->setFixedSize(TransferFunctionView::defaultSize());
    placer_ = std::make_unique<WindowPlacer>(*window_, *ui_->settingsPanel);
    // Drags and the wheel in the view go through the panel's controls; the
    // status bar shows the voxel under the pointer.
    interaction_ = new RenderViewInteraction(
        ui_->oglview, [this](float SettingsSet::*field) { return slider(field); },
        window_->statusBar(), ui_->oglview);
    interaction_->setResetView([this] { resetView(); });
    model_ =
        std::make_unique<DocumentModel>(*ui_->transferFunction2DView, *ui_->transferFunction3DView);
    shareEditorPoints();
    recorder_ = std::make_unique<UndoRecorder>(*model_, *undoStack(),
                                               [this](const DocumentState& s) { applyState(s); });
    exporter_ = std::make_unique<DocumentExporter>(*this, *this, *ui_->oglview);
    TransferFunctionMenus::install(ui_->transferFunction2DView, window_.get());
    TransferFunctionMenus::install(ui_->transferFunction3DView, window_.get());
    addPresetButton(ui_->transferFunction2DCaption, transferFunction2DEditor());
    addPresetButton(ui_->transferFunction3DCaption, transferFunction3DEditor());
    // Drags draw at the resolution the frame budget allows, in full once
    // they stop.
    ui_->oglview->setInteractiveQuality(true);
    binding_ = std::make_unique<SettingsPanelBinding>(
        *ui_, *window_, model_->settings(), *placer_,
        SettingsPanelBinding::Callbacks{
            [this] { markEdited(); }, [this](QObject* sender) { dataSettingsChanged(sender); },
            [this](const QString& title) { recorder_->recordChange(title); }});
    fit_ = std::make_unique<ViewFit>(*ui_->oglview, *model_, *binding_, *recorder_);
    recorder_->followGestures(interaction_);
    for (TransferFunctionView* editor : {transferFunction2DEditor(), transferFunction3DEditor()})
        recorder_->followGestures(editor);
    for (const SettingDescriptor& row : settingsTable())
        if (auto* s = qobject_cast<FloatSlider*>(binding_->control(row)))
            recorder_->followGestures(s);
    auto* volumeLabel = new QLabel(window_->statusBar());
    volumeLabel->setObjectName(QStringLiteral("volumeLabel"));
    window_->statusBar()->addPermanentWidget(volumeLabel);
    volume_ = std::make_unique<DocumentVolume>(*model_, *ui_->oglview, *ui_->datasetPopUp,
                                               *volumeLabel, *window_);
    addDisplayWindowControl();
    interaction_->setSourceIntensities(&volume_->shownIntensities());
    connect(volume_.get(), &DocumentVolume::fileEntryReselected, this,
            [this] { dataSettingsChanged(ui_->datasetPopUp); });
    connect(volume_.get(), &DocumentVolume::loadEnded, this, &VoxelDocument::volumeLoadEnded);
    connectTimeControl();
    connect(volume_.get(), &DocumentVolume::volumeShown, this, [this] {
        const Volume* volume = oglview()->shownVolume();
        const auto histogram = volume ? volume->sharedHistogram() : nullptr;
        transferFunction2DEditor()->setHistogram(histogram);
        transferFunction3DEditor()->setHistogram(histogram);
        fit_->fitNewDocumentIn2D();
        windowControl_->refresh();
    });
    NotificationCenter::defaultCenter().addObserver(
        this, kTransferFunctionChanged, [this](const Notification& n) {
            // Only this document's own editors edit this document.
            if (n.object == transferFunction2DEditor() || n.object == transferFunction3DEditor())
                transferFunctionChanged(n);
        });
}

// The time points of a 4D volume, in the status bar. Stepping marks the
// document edited without an undo step: playing would flood the history,
// and an undo of a setting leaves the time point as it is.
void VoxelDocument::connectTimeControl()
{
    timeControl_ = new TimeControl(window_->statusBar());
    window_->statusBar()->addPermanentWidget(timeControl_);
    connect(timeControl_, &TimeControl::timePointChosen, volume_.get(),
            &DocumentVolume::showTimePoint);
    connect(volume_.get(), &DocumentVolume::volumeShown, this,
            [this] { timeControl_->setTimePoints(volume_->timePoints(), volume_->timePoint()); });
    connect(volume_.get(), &DocumentVolume::timePointShown, this, [this](int t) {
        timeControl_->setTimePoints(volume_->timePoints(), t);
        markEdited();
    });
}

// The 2D window's changes from the view and the 2D editor's presets: the
// control lives on the editor, whose menus look for it there.
void VoxelDocument::addDisplayWindowControl()
{
    windowControl_ =
        new DisplayWindowControl(model_->settings(), window_->statusBar(),
                                 DisplayWindowControl::Callbacks{
                                     [this] {
                                         oglview()->update();
                                         markEdited();
                                     },
                                     [this](const QString& name) { recorder_->recordChange(name); },
                                     [this] { return volume_->shownIntensities(); }},
                                 transferFunction2DEditor());
    interaction_->setWindowControl(windowControl_);
    // Queued: the panel's binding writes the new mode into the record first.
    connect(ui_->modusPopUp, &QComboBox::currentIndexChanged, windowControl_,
            &DisplayWindowControl::refresh, Qt::QueuedConnection);
}

// The presets button sits at the right of the editor's caption, in the
// caption's row, so that the panel keeps its layout.
void VoxelDocument::addPresetButton(QLabel* caption, TransferFunctionView* editor)
{
    auto* grid = qobject_cast<QGridLayout*>(caption->parentWidget()->layout());
    const int index = grid ? grid->indexOf(caption) : -1;
    if (index < 0)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    auto* button = new TransferFunctionPresetButton(editor, caption->parentWidget());
    button->setAutoRaise(true);
    grid->addWidget(button, row, 1, Qt::AlignRight | Qt::AlignVCenter);
    // Tab reaches it where it stands: just before its editor.
    QWidget* before = editor->previousInFocusChain();
    QWidget::setTabOrder(before, button);
    QWidget::setTabOrder(button, editor);
}

VoxelDocument::~VoxelDocument()
{
    NotificationCenter::defaultCenter().removeObserver(this, kTransferFunctionChanged);
    // The window goes first, while the interface records and the model it
    // refers to still exist.
    placer_.reset();
    window_.reset();
}

// --- Document ------------------------------------------------------------

std::optional<QByteArray> VoxelDocument::dataOfType(const QString& typeName, DocumentError* error)
{
    // The model names the volume on screen, also while another is still
    // being loaded; the entry of the one being loaded is already selected,
    // and the one on screen's is saved.
    const int selected = model_->settings().datasetPopUp;
    if (volume_->isLoading() && oglview()->shownVolume())
        model_->settings().datasetPopUp = volume_->shownDataset();
    std::optional<QByteArray> data = model_->dataOfType(typeName, error);
    model_->settings().datasetPopUp = selected;
    return data;
}

void VoxelDocument::documentFolderChosen(const QString& folder)
{
    model_->setDocumentFolder(folder);
}

bool VoxelDocument::readFromData(const QByteArray& data, const QString& typeName,
                                 DocumentError* error)
{
    return model_->readFromData(data, typeName, error);
}

QWidget* VoxelDocument::window() const
{
    return window_.get();
}

void VoxelDocument::makeWindow()
{
    awakeFromNib();
    addEditMenu();
    addViewMenu();
    // The panel's title names its document, as the window's does.
    auto showName = [this] {
        settingsPanel()->setWindowTitle(tr("Settings — %1").arg(displayName()));
    };
    showName();
    connect(this, &Document::displayNameChanged, this, showName);
}

void VoxelDocument::addEditMenu()
{
    QMenu* menu = window_->menuBar()->addMenu(tr("&Edit"));
    QAction* undo = undoStack()->createUndoAction(menu);
    undo->setShortcut(QKeySequence::Undo);
    undo->setObjectName(QStringLiteral("undoAction"));
    QAction* redo = undoStack()->createRedoAction(menu);
    redo->setShortcut(QKeySequence::Redo);
    redo->setObjectName(QStringLiteral("redoAction"));
    menu->addAction(undo);
    menu->addAction(redo);
    // The panel is a window of its own: the shortcuts work there too.
    settingsPanel()->addAction(undo);
    settingsPanel()->addAction(redo);
}

void VoxelDocument::addViewMenu()
{
    QMenu* menu = window_->menuBar()->addMenu(tr("&View"));
    QAction* showSettings =
        menu->addAction(tr("Show &Settings"), QKeySequence(Qt::CTRL | Qt::Key_T), this,
                        [this] { showSettingsPanel(); });
    showSettings->setObjectName(QStringLiteral("showSettingsAction"));
    QAction* reset = menu->addAction(tr("&Reset View"), QKeySequence(Qt::CTRL | Qt::Key_0), this,
                                     [this] { resetView(); });
    reset->setObjectName(QStringLiteral("resetViewAction"));
    timeControl_->addActionsTo(*menu);
    patientControls_ = new PatientViewControls(*menu, *ui_->oglview, *ui_->directionPopUp, this);
    exporter_->setOverlay(&patientControls_->overlay());
}

void VoxelDocument::resetView()
{
    fit_->resetView();
}

void VoxelDocument::showSettingsPanel()
{
    placer_->showPanel();
}

void VoxelDocument::anotherDocumentOpened()
{
    placer_->anotherDocumentOpened();
}

void VoxelDocument::documentWasReverted()
{
    // Reverting shows the saved state again: the same restore as at opening,
    // then the layout, the colour table and, if it changed, the volume.
    const int dataset = model_->settings().datasetPopUp;
    const int modus = model_->settings().modusPopUp;
    const VolumeChoice shown = model_->volume();
    model_->restore();
    shareEditorPoints();
    binding_->showRecordInControls();
    windowControl_->refresh();
    if (RenderMethods::is2D(modus) != RenderMethods::is2D(model_->settings().modusPopUp))
        placer_->fitPanelToMode(RenderMethods::is2D(model_->settings().modusPopUp), false);
    PanelAnimator::setHidden(view2d(), !RenderMethods::is2D(model_->settings().modusPopUp), false);
    PanelAnimator::setHidden(view3d(), RenderMethods::is2D(model_->settings().modusPopUp), false);
    binding_->stepsizeSettingsChanged(nullptr);
    binding_->method2DSettingsChanged(nullptr);
    oglview()->loadTransferFunction(this);
    // The saved volume again: another dataset, or another file than the one
    // the document names.
    volume_->showStored(shown, dataset);
    ui_->transferFunction2DView->update();
    ui_->transferFunction3DView->update();
    recorder_->resync();
}

// --- Export --------------------------------------------------------------

bool VoxelDocument::isUntouched() const
{
    return Document::isUntouched() && !volume_->isLoading();
}

void VoxelDocument::addOpenActions(QMenu* fileMenu)
{
    QAction* open =
        fileMenu->addAction(tr("Open &Volume…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                            this, [this] { openVolume(); });
    open->setObjectName(QStringLiteral("openVolumeAction"));
}

void VoxelDocument::openVolume()
{
    if (const std::optional<QString> path = VolumeFileDialog::askForVolume(window_.get()))
        openVolumeFile(*path);
}

void VoxelDocument::openVolumeFile(const QString& path)
{
    // The document as it is before the read, its volume the one on screen,
    // should the read end the process.
    writeRecoveryNow();
    volume_->openFile(path);
}

void VoxelDocument::addExportActions(QMenu* fileMenu)
{
    fileMenu->addAction(tr("Export &Image…"), this, [this] { exportImage(); });
    fileMenu->addAction(tr("Export &Colour Table…"), this, [this] { exportColourTable(); });
    fileMenu->addAction(tr("Export Volume as &OME-Zarr…"), this,
                        [this] { VolumeZarrExport::run(*this, ui_->oglview->shownVolume()); });
}

void VoxelDocument::exportImage()
{
    exporter_->exportImage();
}

void VoxelDocument::exportColourTable()
{
    exporter_->exportColourTable();
}

// --- RenderDocument ------------------------------------------------------

const SettingsSet& VoxelDocument::settings() const
{
    return model_->settings();
}

const TransferFunction& VoxelDocument::transferFunction2DView() const
{
    return model_->transferFunction2DView();
}

const TransferFunction& VoxelDocument::transferFunction3DView() const
{
    return model_->transferFunction3DView();
}

// --- Interface parts -----------------------------------------------------

CocoaOpenGLView* VoxelDocument::oglview() const
{
    return ui_->oglview;
}
QWidget* VoxelDocument::settingsPanel() const
{
    return ui_->settingsPanel;
}
QWidget* VoxelDocument::view2d() const
{
    return ui_->view2d;
}
QWidget* VoxelDocument::view3d() const
{
    return ui_->view3d;
}
QLabel* VoxelDocument::sliceLabel() const
{
    return ui_->sliceLabel;
}
QLabel* VoxelDocument::steps2DLabel() const
{
    return ui_->steps2DLabel;
}
QLabel* VoxelDocument::steps3DLabel() const
{
    return ui_->steps3DLabel;
}
QLabel* VoxelDocument::stepsize3DLabel() const
{
    return ui_->stepsize3DLabel;
}
QLineEdit* VoxelDocument::stepsize3DTextField() const
{
    return ui_->stepsize3DTextField;
}
TransferFunctionView* VoxelDocument::transferFunction2DEditor() const
{
    return ui_->transferFunction2DView;
}
TransferFunctionView* VoxelDocument::transferFunction3DEditor() const
{
    return ui_->transferFunction3DView;
}

QWidget* VoxelDocument::control(const QString& settingName) const
{
    return binding_->control(settingName);
}

QWidget* VoxelDocument::control(const SettingDescriptor& setting) const
{
    return binding_->control(setting);
}

FloatSlider* VoxelDocument::slider(float SettingsSet::*field) const
{
    return binding_->slider(field);
}

// --- Set-up --------------------------------------------------------------

void VoxelDocument::shareEditorPoints()
{
    // The editors edit the very lists the model evaluates and saves.
    ui_->transferFunction2DView->setPoints(model_->transferFunction2DView().points());
    ui_->transferFunction3DView->setPoints(model_->transferFunction3DView().points());
}

void VoxelDocument::awakeFromNib()
{
    binding_->layOutPanelFor3D();

    // The render view reads the settings through its document, from the
    // start.
    oglview()->setDoc(this);
    // An opened document restores its settings and points before anything
    // reads them; nothing here marks it edited.
    if (model_->initDict()) {
        model_->restore();
        shareEditorPoints();
    }
    binding_->showRecordInControls();
    // The first volume, handed to the view, which shows it once its context
    // exists.
    volume_->showFirst();
    const bool mode2D = RenderMethods::is2D(model_->settings().modusPopUp);
    // Only the current mode's group shows.
    PanelAnimator::setHidden(view2d(), !mode2D, false);
    PanelAnimator::setHidden(view3d(), mode2D, false);
    // The 2D layout is shorter, with its top edge where it was.
    if (mode2D)
        placer_->fitPanelToMode(true, false);
    // The sliders and the steps field of the methods in use, without
    // animation and without an edit.
    binding_->stepsizeSettingsChanged(nullptr);
    binding_->method2DSettingsChanged(nullptr);
    recorder_->resync();

    placer_->placeWindow();
}

void VoxelDocument::placePanel()
{
    placer_->placePanel();
}

// --- Handlers ------------------------------------------------------------

void VoxelDocument::dataSettingsChanged(QObject* /*sender*/)
{
    // The document as it is before the read, its volume the one on screen
    // (dataOfType), should the read end the process; before the question
    // too, which runs an event loop.
    writeRecoveryNow();
    volume_->datasetChosen();
}

void VoxelDocument::volumeLoadEnded(bool replaced)
{
    // A load that failed or was cancelled and left the volume and its entry
    // as they were changes nothing: the document keeps its edited mark and
    // its history.
    if (!replaced && model_->settings().datasetPopUp == recorder_->recorded().settings.datasetPopUp)
        return;
    markEdited();
    // Not undoable, and the steps before it go: undoing one would put the
    // settings and points of the volume before under this one, a state the
    // document never was in.
    clearUndoAfterUnrecordedChange();
    recorder_->resync();
}

void VoxelDocument::transferFunctionChanged(const Notification& notification)
{
    // Either of this document's editors: the table always comes from the
    // editor of the current mode.
    oglview()->loadTransferFunction(this);
    oglview()->update();
    markEdited();
    const bool in2D = notification.object == transferFunction2DEditor();
    recorder_->recordPointEdit(
        in2D,
        (in2D ? transferFunction2DEditor() : transferFunction3DEditor())->takePendingEditName());
}

DocumentState VoxelDocument::currentState() const
{
    return recorder_->currentState();
}

void VoxelDocument::applyState(const DocumentState& state)
{
    // The record, the controls and the points exactly as stored, then the
    // handlers of the settings that changed, as after the user's change.
    const SettingsSet old = model_->settings();
    model_->settings() = state.settings;
    *model_->transferFunction2DView().points() = state.points2D;
    *model_->transferFunction3DView().points() = state.points3D;
    binding_->showRecordChangedFrom(old);
    windowControl_->refresh();
    oglview()->loadTransferFunction(this);
    oglview()->update();
    ui_->transferFunction2DView->update();
    ui_->transferFunction3DView->update();
}
