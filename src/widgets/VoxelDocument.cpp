#include "VoxelDocument.h"

#include "CocoaOpenGLView.h"
#include "ColourTable.h"
#include "ColourTableCsv.h"
#include "DocumentModel.h"
#include "DocumentPrompts.h"
#include "DocumentStateCommand.h"
#include "ExportPrompts.h"
#include "FatalError.h"
#include "FloatSlider.h"
#include "NotificationCenter.h"
#include "PanelAnimator.h"
#include "PngWriter.h"
#include "RememberedState.h"
#include "RenderMethods.h"
#include "RenderViewInteraction.h"
#include "SafeFileWriter.h"
#include "SettingsSet.h"
#include "SliceQuad.h"
#include "TransferFunctionChanged.h"
#include "TransferFunctionMenus.h"
#include "TransferFunctionPresetButton.h"
#include "TransferFunctionView.h"
#include "ViewNavigation.h"
#include "Volume.h"
#include "VolumeFileDialog.h"
#include "VolumeSource.h"
#include "ui_VoxelDocument.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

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
    window_->installEventFilter(this);
    ui_->settingsPanel->installEventFilter(this);
    // Drags and the wheel in the view go through the panel's controls; the
    // status bar shows the voxel under the pointer.
    interaction_ = new RenderViewInteraction(
        ui_->oglview, [this](float SettingsSet::*field) { return slider(field); },
        window_->statusBar(), ui_->oglview);
    interaction_->setResetView([this] { resetView(); });
    model_ =
        std::make_unique<DocumentModel>(*ui_->transferFunction2DView, *ui_->transferFunction3DView);
    shareEditorPoints();
    TransferFunctionMenus::install(ui_->transferFunction2DView, window_.get());
    TransferFunctionMenus::install(ui_->transferFunction3DView, window_.get());
    addPresetButton(ui_->transferFunction2DCaption, transferFunction2DEditor());
    addPresetButton(ui_->transferFunction3DCaption, transferFunction3DEditor());
    // Drags draw at the resolution the frame budget allows, in full once
    // they stop.
    ui_->oglview->setInteractiveQuality(true);
    configureControls();
    connectControls();
    connectGestures();
    connect(ui_->stepsize3DTextField, &QLineEdit::editingFinished, this,
            [this] { stepsFieldEdited(); });
    auto* volumeLabel = new QLabel(window_->statusBar());
    volumeLabel->setObjectName(QStringLiteral("volumeLabel"));
    window_->statusBar()->addPermanentWidget(volumeLabel);
    volume_ = std::make_unique<DocumentVolume>(*model_, *ui_->oglview, *ui_->datasetPopUp,
                                               *volumeLabel, *window_);
    connect(volume_.get(), &DocumentVolume::fileEntryReselected, this,
            [this] { dataSettingsChanged(ui_->datasetPopUp); });
    connect(volume_.get(), &DocumentVolume::loadEnded, this, &VoxelDocument::volumeLoadEnded);
    // Both editors show where the loaded volume's intensities lie.
    connect(volume_.get(), &DocumentVolume::volumeShown, this, [this] {
        const Volume* volume = oglview()->shownVolume();
        const auto histogram = volume ? volume->sharedHistogram() : nullptr;
        transferFunction2DEditor()->setHistogram(histogram);
        transferFunction3DEditor()->setHistogram(histogram);
        fitNewDocumentIn2D();
    });
    NotificationCenter::defaultCenter().addObserver(
        this, kTransferFunctionChanged, [this](const Notification& n) {
            // Only this document's own editors edit this document.
            if (n.object == transferFunction2DEditor() || n.object == transferFunction3DEditor())
                transferFunctionChanged(n);
        });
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
    window_->removeEventFilter(this);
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
}

float VoxelDocument::fittingZoom2D() const
{
    const CocoaOpenGLView* view = oglview();
    const QSize pixels = view->size() * view->devicePixelRatio();
    const SettingDescriptor& zoom = setting(&SettingsSet::zoom2DSlider);
    return ViewNavigation::fitZoom2D(SliceQuad::inputFor(settings(), std::uint32_t(pixels.width()),
                                                         std::uint32_t(pixels.height()),
                                                         view->viewState().statistics()),
                                     {zoom.minimum, zoom.maximum});
}

void VoxelDocument::fitNewDocumentIn2D()
{
    // A new document's 2D view shows the whole slice in its window; a saved
    // one keeps the zoom it was saved with. Part of making the document, so
    // not an edit.
    if (fittedIn2D_ || model_->initDict())
        return;
    fittedIn2D_ = true;
    model_->settings().zoom2DSlider = fittingZoom2D();
    showInControl(setting(&SettingsSet::zoom2DSlider));
    resyncRecording();
}

void VoxelDocument::resetView()
{
    // Through the sliders: an edit like any other.
    const auto toDefault = [this](float SettingsSet::*field) {
        slider(field)->setFloatValue(setting(field).defaultValue);
    };
    if (RenderMethods::is2D(settings().modusPopUp)) {
        toDefault(&SettingsSet::offsetX2DSlider);
        toDefault(&SettingsSet::offsetY2DSlider);
        slider(&SettingsSet::zoom2DSlider)->setFloatValue(fittingZoom2D());
    } else {
        toDefault(&SettingsSet::offsetX3DSlider);
        toDefault(&SettingsSet::offsetY3DSlider);
        toDefault(&SettingsSet::zoom3DSlider);
    }
}

void VoxelDocument::showSettingsPanel()
{
    panelClosed_ = false;
    settingsPanel()->show();
    settingsPanel()->raise();
}

void VoxelDocument::anotherDocumentOpened()
{
    panelReturns_ = true;
}

void VoxelDocument::documentWasReverted()
{
    // Reverting shows the saved state again: the same restore as at opening,
    // then the layout, the colour table and, if it changed, the volume.
    const int dataset = model_->settings().datasetPopUp;
    const int modus = model_->settings().modusPopUp;
    const VolumeSpec shown = model_->volume();
    model_->restore();
    shareEditorPoints();
    showRecordInControls();
    if (RenderMethods::is2D(modus) != RenderMethods::is2D(model_->settings().modusPopUp)) {
        QRect frame = PanelAnimator::frame(settingsPanel());
        frame.setHeight(frame.height() + (RenderMethods::is2D(modus) ? kPanelHeightDifference
                                                                     : -kPanelHeightDifference));
        PanelAnimator::setFrame(settingsPanel(), frame, false);
    }
    PanelAnimator::setHidden(view2d(), !RenderMethods::is2D(model_->settings().modusPopUp), false);
    PanelAnimator::setHidden(view3d(), RenderMethods::is2D(model_->settings().modusPopUp), false);
    stepsizeSettingsChanged(nullptr);
    method2DSettingsChanged(nullptr);
    oglview()->loadTransferFunction(this);
    // The saved volume again: another dataset, or another file than the one
    // the document names.
    volume_->showStored(shown, dataset);
    ui_->transferFunction2DView->update();
    ui_->transferFunction3DView->update();
    resyncRecording();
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
}

QString VoxelDocument::suggestedExportPath(const QString& suffix) const
{
    if (filePath().isEmpty())
        return displayName() + QLatin1Char('.') + suffix;
    const QFileInfo document(filePath());
    return document.dir().filePath(document.completeBaseName() + QLatin1Char('.') + suffix);
}

void VoxelDocument::showExportError(const QString& description, const QString& reason)
{
    DocumentPrompts::current().showError(window_.get(), description, reason);
}

void VoxelDocument::exportImage()
{
    CocoaOpenGLView* view = oglview();
    const QSize viewSize = view->size() * view->devicePixelRatio();
    const std::optional<ExportPrompts::ImageRequest> request =
        ExportPrompts::current().chooseImageExport(window_.get(), viewSize,
                                                   suggestedExportPath(QStringLiteral("png")));
    if (!request)
        return;
    const QString description = tr("The image could not be exported.");
    const QSize size = request->size;
    if (size.width() < 1 || size.height() < 1 || size.width() > ExportPrompts::kMaxImageSide ||
        size.height() > ExportPrompts::kMaxImageSide) {
        showExportError(
            description,
            tr("Width and height must each be 1 to %1 pixels.").arg(ExportPrompts::kMaxImageSide));
        return;
    }
    const QImage image = view->renderImage(size);
    if (image.isNull()) {
        showExportError(description, tr("The view could not be rendered at %1 × %2 pixels.")
                                         .arg(size.width())
                                         .arg(size.height()));
        return;
    }
    QString reason;
    if (!PngWriter::write(image, request->path, &reason))
        showExportError(description, reason);
}

void VoxelDocument::exportColourTable()
{
    const std::optional<QString> path = ExportPrompts::current().chooseColourTableExport(
        window_.get(), suggestedExportPath(QStringLiteral("csv")));
    if (!path)
        return;
    const SettingsSet& s = settings();
    const QByteArray text = ColourTableCsv::format(ColourTable::build(
        ColourTable::forMode(s.modusPopUp, transferFunction2DView(), transferFunction3DView())));
    // Written whole or not at all: a failure leaves an existing file as it was.
    QString reason;
    if (!SafeFileWriter::write(*path, text, &reason))
        showExportError(tr("The colour table could not be exported."), reason);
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
    return window_->findChild<QWidget*>(settingName);
}

QWidget* VoxelDocument::control(const SettingDescriptor& setting) const
{
    // Each control is named after its setting.
    return control(setting.key());
}

FloatSlider* VoxelDocument::slider(float SettingsSet::*field) const
{
    return qobject_cast<FloatSlider*>(control(setting(field)));
}

// --- Set-up --------------------------------------------------------------

bool VoxelDocument::eventFilter(QObject* watched, QEvent* event)
{
    // The window is going (the document's destructor).
    if (!window_)
        return false;
    if (watched == window_.get())
        windowEvent(event);
    else if (watched == settingsPanel() && event->type() == QEvent::Close)
        panelClosed_ = true; // the user closed it; it stays closed until asked for
    else if (watched == window_->windowHandle() && event->type() == QEvent::Expose)
        windowExposed();
    return Document::eventFilter(watched, event);
}

void VoxelDocument::windowEvent(QEvent* event)
{
    // The floating panel comes and goes with its document window.
    switch (event->type()) {
    case QEvent::Show:
        // Shown only once the window is on screen: a window manager keeps a
        // tool window above its parent only if the parent was already its
        // own when the tool window appeared.
        if (QWindow* handle = window_->windowHandle()) {
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
        }
        panelPending_ = !panelClosed_;
        break;
    case QEvent::Hide:
        panelPending_ = false;
        settingsPanel()->hide();
        break;
    case QEvent::WindowActivate:
        // Back in this window after another document came: a panel the user
        // closed comes back too.
        if (panelReturns_ && panelClosed_)
            showSettingsPanel();
        panelReturns_ = false;
        if (settingsPanel()->isVisible())
            settingsPanel()->raise();
        break;
    default:
        break;
    }
}

void VoxelDocument::windowExposed()
{
    if (!panelPending_ || !window_->windowHandle()->isExposed())
        return;
    panelPending_ = false;
    settingsPanel()->show();
}

void VoxelDocument::shareEditorPoints()
{
    // The editors edit the very lists the model evaluates and saves.
    ui_->transferFunction2DView->setPoints(model_->transferFunction2DView().points());
    ui_->transferFunction3DView->setPoints(model_->transferFunction3DView().points());
}

void VoxelDocument::configureControls()
{
    // The interface file lays the controls out; what they hold comes from
    // the settings table.
    for (const SettingDescriptor& row : settingsTable()) {
        QWidget* widget = control(row);
        const QSignalBlocker blocker(widget);
        if (auto* s = qobject_cast<FloatSlider*>(widget)) {
            s->setMinimumValue(row.minimum);
            s->setMaximumValue(row.maximum);
            s->setFloatValue(row.defaultValue);
        } else if (auto* popUp = qobject_cast<QComboBox*>(widget)) {
            popUp->clear();
            for (const char* title : row.items)
                popUp->addItem(QString::fromUtf8(title));
            popUp->setCurrentIndex(int(row.defaultValue));
        } else if (auto* button = qobject_cast<QCheckBox*>(widget)) {
            button->setChecked(row.defaultValue != 0);
        } else {
            qFatal("the interface has no control for the setting %s", row.name);
        }
    }
}

void VoxelDocument::connectControls()
{
    for (const SettingDescriptor& setting : settingsTable())
        connectControl(setting);
    for (QPushButton* preset : {ui_->presetTButton, ui_->presetSButton, ui_->presetFButton})
        connect(preset, &QPushButton::clicked, this, [this, preset] { presetAction(preset); });
}

void VoxelDocument::connectControl(const SettingDescriptor& setting)
{
    QWidget* widget = control(setting);
    SettingsSet& record = model_->settings();
    // The record first, then the handler: handlers and the next redraw read
    // the record, never the control.
    if (auto* s = qobject_cast<FloatSlider*>(widget)) {
        connect(s, &FloatSlider::floatValueChanged, this, [this, &setting, &record, s](float v) {
            setting.write(record, v);
            runHandler(setting.handler, s);
            recordChange(settingTitle(setting));
        });
    } else if (auto* popUp = qobject_cast<QComboBox*>(widget)) {
        connect(popUp, &QComboBox::currentIndexChanged, this,
                [this, &setting, &record, popUp](int i) {
                    setting.write(record, i);
                    runHandler(setting.handler, popUp);
                    recordChange(settingTitle(setting));
                });
    } else if (auto* button = qobject_cast<QCheckBox*>(widget)) {
        connect(button, &QCheckBox::toggled, this, [this, &setting, &record, button](bool on) {
            setting.write(record, on ? 1 : 0);
            runHandler(setting.handler, button);
            recordChange(settingTitle(setting));
        });
    }
}

void VoxelDocument::runHandler(SettingHandler handler, QObject* sender)
{
    // The change shows as soon as the view can draw it, not only at the
    // next tick: a drag follows the pointer.
    oglview()->update();
    switch (handler) {
    case SettingHandler::Redraw:
        return settingsChanged(sender);
    case SettingHandler::Mode:
        return modusSettingsChanged(sender);
    case SettingHandler::Method2D:
        return method2DSettingsChanged(sender);
    case SettingHandler::StepSwitch:
        return stepsizeSettingsChanged(sender);
    case SettingHandler::Steps3D:
        return stepsize3DSettingsChanged(sender);
    case SettingHandler::Dataset:
        return dataSettingsChanged(sender);
    }
}

void VoxelDocument::showInControl(const SettingDescriptor& setting)
{
    QWidget* widget = control(setting);
    SettingsSet& record = model_->settings();
    const QSignalBlocker blocker(widget);
    if (auto* slider = qobject_cast<FloatSlider*>(widget)) {
        slider->setFloatValue(record.*setting.sliderField);
        record.*setting.sliderField = slider->floatValue();
    } else if (auto* popUp = qobject_cast<QComboBox*>(widget)) {
        // An index the pop-up does not have stays in the record (the passes
        // treat it as they do any index); the pop-up then shows no item.
        popUp->setCurrentIndex(record.*setting.intField < popUp->count() ? record.*setting.intField
                                                                         : -1);
    } else if (auto* button = qobject_cast<QCheckBox*>(widget)) {
        button->setChecked(record.*setting.intField != 0);
        record.*setting.intField = button->isChecked() ? 1 : 0;
    }
}

void VoxelDocument::showRecordInControls()
{
    for (const SettingDescriptor& setting : settingsTable())
        showInControl(setting);
}

void VoxelDocument::layOutPanelFor3D()
{
    // The interface's panel is laid out for 3D mode: its height holds the 3D
    // group, and one width serves both groups, so that a change of mode only
    // changes the height. The groups' fixed heights differ by the panel's
    // 47-unit difference.
    QWidget* panel = settingsPanel();
    ui_->view3d->hide();
    ui_->view2d->show();
    const int width2D = panel->sizeHint().width();
    ui_->view2d->hide();
    ui_->view3d->show();
    const QSize hint3D = panel->sizeHint();
    panel->setFixedWidth(std::max(width2D, hint3D.width()));
    panel->resize(panel->width(), hint3D.height());
}

void VoxelDocument::awakeFromNib()
{
    QWidget* panel = settingsPanel();
    layOutPanelFor3D();

    // The render view reads the settings through its document, from the
    // start.
    oglview()->setDoc(this);
    // An opened document restores its settings and points before anything
    // reads them; nothing here marks it edited.
    if (model_->initDict()) {
        model_->restore();
        shareEditorPoints();
    }
    showRecordInControls();
    // The first volume, handed to the view, which shows it once its context
    // exists.
    volume_->showFirst();
    const bool mode2D = RenderMethods::is2D(model_->settings().modusPopUp);
    // Only the current mode's group shows.
    PanelAnimator::setHidden(view2d(), !mode2D, false);
    PanelAnimator::setHidden(view3d(), mode2D, false);
    // The 2D layout is shorter, with its top edge where it was.
    if (mode2D) {
        QRect frame = panel->geometry();
        frame.setHeight(frame.height() - kPanelHeightDifference);
        PanelAnimator::setFrame(panel, frame, false);
    }
    // The sliders and the steps field of the methods in use, without
    // animation and without an edit.
    stepsizeSettingsChanged(nullptr);
    method2DSettingsChanged(nullptr);
    resyncRecording();

    placeWindow();
}

void VoxelDocument::placeWindow()
{
    // The view's zoom at interface load: the window takes most of the
    // screen, leaving room beside it for the panel, cascaded below and right
    // of the document windows already open. The last closed window's size
    // and place (RememberedState) come first, its place while it is still on
    // a screen.
    const RememberedState& remembered = RememberedState::shared();
    const std::optional<QPoint> position = remembered.windowPosition();
    QScreen* screen = position ? QGuiApplication::screenAt(*position) : nullptr;
    const bool rememberedPlace = screen != nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int margin = area.width() / 40;
    const int cascade = kCascadeStep * openDocumentWindows();
    const int room = area.width() - 2 * margin - kPanelGap - settingsPanel()->width() -
                     kCascadeStep * kCascadeRoom;
    int width =
        room >= area.width() / 2 ? std::min(room, area.width() * 4 / 5) : area.width() * 4 / 5;
    int height =
        std::min(area.height() * 4 / 5, area.height() - 2 * margin - kCascadeStep * kCascadeRoom);
    if (const std::optional<QSize> size = remembered.windowSize()) {
        // No larger than this screen.
        width = std::min(size->width(), area.width());
        height = std::min(size->height(), area.height());
    }
    window_->resize(width, height);
    const QPoint origin = rememberedPlace ? *position : area.topLeft() + QPoint(margin, margin);
    window_->move(origin + QPoint(cascade, cascade));
    placePanel();
}

int VoxelDocument::openDocumentWindows() const
{
    // Cascading wraps after a few windows, so that none leaves the screen.
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != window_.get() && w->isVisible() && w->objectName() == window_->objectName())
            ++open;
    return open % (kCascadeRoom + 1);
}

void VoxelDocument::placePanel()
{
    QWidget* panel = settingsPanel();
    QScreen* screen = window_->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Frames as the window manager draws them; before it has (the window
    // not yet on screen), with room for a usual decoration, so that where
    // the panel goes depends only on where the window goes.
    const auto frameOf = [](const QWidget* w) {
        const QRect frame = w->frameGeometry();
        return frame.size() == w->size() ? QRect(frame.topLeft(), frame.size() + kDecoration)
                                         : frame;
    };
    const QRect window = frameOf(window_.get());
    const QSize frame = frameOf(panel).size();
    // Where the user last had it (RememberedState), otherwise beside.
    const std::optional<QPoint> offset = RememberedState::shared().panelOffset();
    QPoint at =
        offset ? window.topLeft() + *offset : QPoint(window.right() + 1 + kPanelGap, window.top());
    // No room beside: over the window's right edge, where it stays above it.
    if (at.x() + frame.width() - 1 > area.right())
        at.setX(window.right() - kPanelGap - frame.width() + 1);
    at.setX(std::max(at.x(), area.left()));
    if (at.y() + frame.height() - 1 > area.bottom())
        at.setY(area.bottom() - frame.height() + 1);
    at.setY(std::max(at.y(), area.top()));
    panel->move(at);
}

// --- Handlers ------------------------------------------------------------

void VoxelDocument::settingsChanged(QObject*)
{
    markEdited();
}

void VoxelDocument::setRotation(float longitude, float latitude, float orientation)
{
    SettingsSet& s = model_->settings();
    s.longitudeSlider = longitude;
    s.latitudeSlider = latitude;
    s.orientationSlider = orientation;
    for (float SettingsSet::*field : {&SettingsSet::longitudeSlider, &SettingsSet::latitudeSlider,
                                      &SettingsSet::orientationSlider})
        showInControl(setting(field));
}

void VoxelDocument::presetAction(QObject* sender)
{
    const auto* button = qobject_cast<QAbstractButton*>(sender);
    const QString title = button ? button->text() : QString();
    if (title == QLatin1String("T"))
        setRotation(0, 0, 0);
    else if (title == QLatin1String("S"))
        setRotation(0, -180, -90);
    else if (title == QLatin1String("F"))
        setRotation(0, -180, 0);
    markEdited();
    recordChange(button ? ui_->presetCaption->text() + QLatin1Char(' ') + button->toolTip()
                        : tr("View from"));
}

void VoxelDocument::modusSettingsChanged(QObject* sender)
{
    const int index = model_->settings().modusPopUp;
    QRect frame = PanelAnimator::frame(settingsPanel());
    if (index == RenderMethods::Mode3D)
        frame.setHeight(frame.height() + kPanelHeightDifference);
    else if (index == RenderMethods::Mode2D)
        frame.setHeight(frame.height() - kPanelHeightDifference);
    else
        return;
    PanelAnimator::setFrame(settingsPanel(), frame, true);
    PanelAnimator::setHidden(view2d(), !RenderMethods::is2D(index), true);
    PanelAnimator::setHidden(view3d(), RenderMethods::is2D(index), true);
    oglview()->loadTransferFunction(sender);
    markEdited();
}

void VoxelDocument::method2DSettingsChanged(QObject* sender)
{
    const bool slice = model_->settings().method2DPopUp == RenderMethods::Slice2D;
    const bool animated = sender != nullptr;
    PanelAnimator::setHidden(ui_->sliceSlider, !slice, animated);
    PanelAnimator::setHidden(ui_->sliceLabel, !slice, animated);
    PanelAnimator::setHidden(ui_->steps2DSlider, slice, animated);
    PanelAnimator::setHidden(ui_->steps2DLabel, slice, animated);
    if (sender)
        markEdited();
}

void VoxelDocument::stepsizeSettingsChanged(QObject* sender)
{
    const bool fixedSteps = model_->settings().stepsize3DButton == 1;
    const bool animated = sender != nullptr;
    PanelAnimator::setHidden(ui_->steps3DSlider, !fixedSteps, animated);
    PanelAnimator::setHidden(ui_->steps3DLabel, !fixedSteps, animated);
    PanelAnimator::setHidden(ui_->stepsize3DSlider, fixedSteps, animated);
    PanelAnimator::setHidden(ui_->stepsize3DLabel, fixedSteps, animated);
    stepsize3DSettingsChanged(sender);
}

void VoxelDocument::stepsize3DSettingsChanged(QObject* sender)
{
    // Rays take whole steps (the pass truncates the slider's value), so the
    // field counts them; a step length shows as it is.
    const bool fixedSteps = model_->settings().stepsize3DButton == 1;
    ui_->stepsize3DTextField->setText(fixedSteps
                                          ? QString::number(int(ui_->steps3DSlider->floatValue()))
                                          : ui_->stepsize3DSlider->valueText());
    if (sender)
        markEdited();
}

void VoxelDocument::stepsFieldEdited()
{
    // A typed value goes to the slider in use, which keeps it in its range.
    const QString text = ui_->stepsize3DTextField->text().trimmed();
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (ok && std::isfinite(value)) {
        FloatSlider* slider =
            model_->settings().stepsize3DButton == 1 ? ui_->steps3DSlider : ui_->stepsize3DSlider;
        slider->setFloatValue(float(value));
    }
    // Shows what holds now, also after text that was not a number.
    stepsize3DSettingsChanged(nullptr);
}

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
    if (!replaced && model_->settings().datasetPopUp == recorded_.settings.datasetPopUp)
        return;
    markEdited();
    // Not undoable, and the steps before it go: undoing one would put the
    // settings and points of the volume before under this one, a state the
    // document never was in.
    clearUndoAfterUnrecordedChange();
    resyncRecording();
}

void VoxelDocument::transferFunctionChanged(const Notification& notification)
{
    // Either of this document's editors: the table always comes from the
    // editor of the current mode.
    oglview()->loadTransferFunction(this);
    oglview()->update();
    markEdited();
    const bool in2D = notification.object == transferFunction2DEditor();
    const TransferFunction::PointList& before = in2D ? recorded_.points2D : recorded_.points3D;
    const TransferFunction::PointList& after =
        *(in2D ? transferFunction2DView() : transferFunction3DView()).points();
    const QString named =
        (in2D ? transferFunction2DEditor() : transferFunction3DEditor())->takePendingEditName();
    recordChange(named.isEmpty() ? transferFunctionEditName(before, after) : named);
}

// --- Undo ----------------------------------------------------------------

QString VoxelDocument::transferFunctionEditName(const TransferFunction::PointList& before,
                                                const TransferFunction::PointList& after)
{
    // One point more or fewer, everything else in place.
    const auto oneRemoved = [](const TransferFunction::PointList& longer,
                               const TransferFunction::PointList& shorter) {
        if (longer.size() != shorter.size() + 1)
            return false;
        std::size_t i = 0;
        while (i < shorter.size() && longer[i] == shorter[i])
            ++i;
        return std::equal(shorter.begin() + std::ptrdiff_t(i), shorter.end(),
                          longer.begin() + std::ptrdiff_t(i) + 1);
    };
    if (oneRemoved(after, before))
        return tr("Insert Point");
    if (oneRemoved(before, after))
        return tr("Erase Point");
    if (before.size() == after.size()) {
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!(before[i] == after[i]))
                changed.push_back(i);
        if (changed.size() == 1) {
            const TransferFunctionPoint& a = before[changed[0]];
            const TransferFunctionPoint& b = after[changed[0]];
            if (a.x == b.x && a.y == b.y)
                return tr("Change Color");
            if (a.color == b.color)
                return tr("Move Point");
        }
    }
    // A whole list replaced, or several points at once.
    return tr("Change Transfer Function");
}

QString VoxelDocument::settingTitle(const SettingDescriptor& setting) const
{
    QWidget* widget = control(setting);
    QString text;
    if (auto* button = qobject_cast<QCheckBox*>(widget)) {
        text = button->text();
    } else if (qobject_cast<FloatSlider*>(widget)) {
        text = widget->toolTip(); // the slider's label, repeated
    } else {
        // A pop-up's caption is named after it: modusPopUp, modusCaption.
        QString base = setting.key();
        base.chop(int(qstrlen("PopUp")));
        if (auto* caption = window_->findChild<QLabel*>(base + QStringLiteral("Caption")))
            text = caption->text();
    }
    text = text.section(QStringLiteral(" ("), 0, 0).remove(QLatin1Char('&')).trimmed();
    return text.isEmpty() ? setting.key() : text;
}

DocumentState VoxelDocument::currentState() const
{
    return {model_->settings(), *model_->transferFunction2DView().points(),
            *model_->transferFunction3DView().points()};
}

void VoxelDocument::resyncRecording()
{
    recorded_ = currentState();
}

void VoxelDocument::recordChange(const QString& name)
{
    if (applyingState_)
        return;
    DocumentState now = currentState();
    if (now.sameAs(recorded_))
        return;
    DocumentState before = std::exchange(recorded_, now);
    undoStack()->push(new DocumentStateCommand(name, std::move(before), std::move(now), gesture_,
                                               [this](const DocumentState& s) { applyState(s); }));
    if (gestureDepth_ == 0)
        ++gesture_;
}

void VoxelDocument::beginGesture()
{
    ++gestureDepth_;
}

void VoxelDocument::endGesture()
{
    if (gestureDepth_ > 0 && --gestureDepth_ == 0)
        ++gesture_;
}

void VoxelDocument::connectGestures()
{
    // A drag, a wheel step or a key press in the view, a drag of a slider
    // and a press in an editor each make one undo step.
    connect(interaction_, &RenderViewInteraction::gestureStarted, this, [this] { beginGesture(); });
    connect(interaction_, &RenderViewInteraction::gestureFinished, this, [this] { endGesture(); });
    for (TransferFunctionView* editor : {transferFunction2DEditor(), transferFunction3DEditor()}) {
        connect(editor, &TransferFunctionView::editStarted, this, [this] { beginGesture(); });
        connect(editor, &TransferFunctionView::editFinished, this, [this] { endGesture(); });
    }
    for (const SettingDescriptor& row : settingsTable()) {
        if (auto* s = qobject_cast<FloatSlider*>(control(row))) {
            connect(s, &QAbstractSlider::sliderPressed, this, [this] { beginGesture(); });
            connect(s, &QAbstractSlider::sliderReleased, this, [this] { endGesture(); });
        }
    }
}

void VoxelDocument::applyState(const DocumentState& state)
{
    // The record, the controls and the points exactly as stored, then the
    // handlers of the settings that changed, as after the user's change.
    applyingState_ = true;
    const SettingsSet old = model_->settings();
    model_->settings() = state.settings;
    *model_->transferFunction2DView().points() = state.points2D;
    *model_->transferFunction3DView().points() = state.points3D;
    showRecordInControls();
    for (const SettingDescriptor& row : settingsTable()) {
        const bool changed =
            row.isInteger() ? old.*row.intField != state.settings.*row.intField
                            : std::bit_cast<std::uint32_t>(old.*row.sliderField) !=
                                  std::bit_cast<std::uint32_t>(state.settings.*row.sliderField);
        // Every step shares the volume on screen (a load clears the history).
        if (changed && row.handler != SettingHandler::Dataset)
            runHandler(row.handler, control(row));
    }
    oglview()->loadTransferFunction(this);
    oglview()->update();
    ui_->transferFunction2DView->update();
    ui_->transferFunction3DView->update();
    recorded_ = state;
    applyingState_ = false;
}
