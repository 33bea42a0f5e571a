/*
 * Drives a document window through its real controls, with mouse drags, wheel turns and key
 * presses, and checks what undo and redo make of each change. The helpers at the top imitate
 * gestures and compare the panel with the settings record. The table-driven tests carry their
 * edits as function objects in QTest columns, so that one body can serve sliders, pop-ups, editor
 * gestures and view keys alike. A typical body takes the document's state, applies the edit,
 * counts the steps on the undo stack, then walks back and forth comparing states and rendered
 * pictures. Each test gets a new controller and document, while the prompts object and the
 * temporary directory last for the whole run.
 */
#include "DialogAnswerer.h"
#include "DocumentModel.h"
#include "DocumentState.h"
#include "DocumentWindowTestSupport.h"
#include "EditorTestSupport.h"
#include "FloatSlider.h"
#include "HUDHack.h"
#include "MouseEvents.h"
#include "PanelAnimator.h"
#include "RenderMethods.h"
#include "RenderViewInteraction.h"
#include "SettingsSet.h"
#include "TransferFunctionPresetMenu.h"
#include "TransferFunctionPresets.h"
#include "TransferFunctionView.h"
#include "ViewNavigation.h"
#include "ViewingDirection.h"
#include "Volume.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>
#include <bit>
#include <cmath>
#include <functional>

namespace {

using Edit = std::function<void(VoxelDocument*)>;

FloatSlider* slider(VoxelDocument* d, float SettingsSet::*field)
{
    return d->slider(field);
}

// Gives null when the named control is not a combo box. Callers use the result unchecked, so a
// misspelt name ends in a crash rather than a reported failure.
QComboBox* popUp(VoxelDocument* d, const char* name)
{
    return qobject_cast<QComboBox*>(d->control(QLatin1String(name)));
}

// A press, `moves` steps toward `to`, and the release there.
void dragView(VoxelDocument* d, QPointF from, QPointF to, int moves = 3)
{
    mousetest::dragInSteps(d->oglview(), from, to, moves);
}

void turnWheel(VoxelDocument* d, QPointF at, int angleDelta)
{
    mousetest::turnWheel(d->oglview(), at, angleDelta);
}

QPointF viewCentre(VoxelDocument* d)
{
    return {d->oglview()->width() / 2.0, d->oglview()->height() / 2.0};
}

// A press on point `index` of the 3D editor, moved in steps by (dx, dy).
void dragEditorPoint(VoxelDocument* d, int index, QPointF by, int moves)
{
    // Positions count from the starting place, not from the last move: by = (6, -9) in 4 moves
    // sends offsets (1.5, -2.25), (3, -4.5), (4.5, -6.75) and (6, -9). The release lands where the
    // last move did and adds no distance.
    TransferFunctionView& editor = *d->transferFunction3DEditor();
    const TransferFunctionPoint p = (*editor.points())[std::size_t(index)];
    const QPointF at(p.intX(), p.intY());
    editortest::press(editor, at);
    for (int i = 1; i <= moves; ++i)
        editortest::drag(editor, at + by * i / moves);
    editortest::release(editor, at + by);
}

// The panel's slider drag: the handle held while the value moves.
void dragSlider(VoxelDocument* d, float SettingsSet::*field, int moves)
{
    FloatSlider* s = slider(d, field);
    // Holding the handle down is what makes the moves one gesture; the matching
    // setSliderDown(false) ends it, so that a second call starts a new undo step.
    s->setSliderDown(true);
    // Each move adds a tenth of the maximum by integer division, so a maximum below 10 would give
    // no movement. Positions are clamped to the range, so a drag that begins at the upper end
    // changes nothing.
    for (int i = 1; i <= moves; ++i)
        s->setSliderPosition(s->sliderPosition() + s->maximum() / 10);
    s->setSliderDown(false);
}

QString undoText(VoxelDocument* d)
{
    // Reads the text of the menu action, which the tests expect to be "Undo " followed by the name
    // of the topmost step.
    return d->window()->findChild<QAction*>(QStringLiteral("undoAction"))->text();
}

// Every control shows its field of the record, bit for bit.
bool controlsShowRecord(VoxelDocument* d)
{
    const SettingsSet& s = d->settings();
    // Goes by the widget's class to choose the record's float or int field. A row whose widget is
    // none of the three classes passes unchecked, so a new kind of control needs a branch here.
    for (const SettingDescriptor& row : settingsTable()) {
        QWidget* w = d->control(row);
        if (auto* f = qobject_cast<FloatSlider*>(w)) {
            // Comparing the bits catches a value that is off by a single float step, and also
            // tells 0 from -0, which == would treat as equal.
            if (std::bit_cast<quint32>(f->floatValue()) !=
                std::bit_cast<quint32>(s.*row.sliderField))
                return false;
        } else if (auto* p = qobject_cast<QComboBox*>(w)) {
            if (p->currentIndex() != s.*row.intField)
                return false;
        } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
            if (int(b->isChecked()) != s.*row.intField)
                return false;
        }
    }
    return true;
}

// The panel laid out for the record, as after the user's change: the
// mode's group, and in each the control of the method or switch in use.
bool panelShowsRecord(VoxelDocument* d)
{
    const SettingsSet& s = d->settings();
    // isVisibleTo(panel) asks whether a widget would show if the panel did, so the answer does not
    // depend on the window being on screen. It also counts hidden parents in between, which is why
    // a label's expectation includes the mode of its group.
    const QWidget* panel = d->settingsPanel();
    const bool mode2D = RenderMethods::is2D(s.modusPopUp);
    const bool slice = s.method2DPopUp == RenderMethods::Slice2D;
    const bool fixedSteps = s.stepsize3DButton == 1;
    // In 3D mode with stepsize3DButton at 1, for example, view3d and steps3DLabel must show, while
    // view2d, sliceLabel, steps2DLabel and stepsize3DLabel must not.
    return d->view2d()->isVisibleTo(panel) == mode2D && d->view3d()->isVisibleTo(panel) != mode2D &&
           d->sliceLabel()->isVisibleTo(panel) == (mode2D && slice) &&
           d->steps2DLabel()->isVisibleTo(panel) == (mode2D && !slice) &&
           d->steps3DLabel()->isVisibleTo(panel) == (!mode2D && fixedSteps) &&
           d->stepsize3DLabel()->isVisibleTo(panel) == (!mode2D && !fixedSteps);
}

QImage picture(VoxelDocument* d)
{
    // The fixed size lets pictures be compared even after an edit has changed the layout of the
    // window.
    return d->oglview()->renderImage(QSize(64, 48));
}

// 5 × 4 × 3 voxels of distinct values.
QByteArray smallVolumeFile()
{
    // The 60 voxels hold 0, 60, 120 and so on up to 59 * 60 = 3540, which fits 16 bits without
    // wrapping, so no two are alike.
    std::vector<std::uint16_t> voxels(5 * 4 * 3);
    for (std::size_t i = 0; i < voxels.size(); ++i)
        voxels[i] = std::uint16_t(60 * i);
    return volumeBlock(5, 4, 3, voxels);
}

} // namespace

// Lets QTest store an Edit in a data column and QFETCH take it out again. The macro has to stand
// at global scope, after the alias and outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class TestUndo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init and cleanup around each test function, and again for each data row, so rows
    // cannot see one another's documents. A function ending in _data is matched by name to the
    // test it feeds, so both must be renamed together.
    void init();
    void cleanup();
    void editMenuFollowsFileMenu();
    void undoAndRedoRestoreExactly_data();
    void undoAndRedoRestoreExactly();
    void dragIsOneStep_data();
    void dragIsOneStep();
    void windowDragIsOneStep();
    void savedStateDecidesEditedMark();
    void volumeLoadClearsHistory();
    void keysMoveTheirSlider_data();
    void keysMoveTheirSlider();
    void editorKeysActOnClickedPoint();
    void tabWalksThePanelInRows();

private:
    VoxelDocument* newDocument() { return windowtest::showNewDocument(*controller_); }
    void showSmallVolume(VoxelDocument* d);

    // Declared before controller_ and so destroyed after it, which keeps the installed prompts
    // alive for as long as there are documents.
    windowtest::SilentPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    // One directory for the whole run: tests that write small.dat again overwrite the earlier
    // copy, and the directory goes with the test object.
    QTemporaryDir dir_;
};

void TestUndo::init()
{
    // Installed before the controller exists, so that no document can be created while real
    // prompts are in place.
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestUndo::cleanup()
{
    // The order matters: the documents go while the silent prompts are still installed, so a
    // question raised on closing cannot open a real dialog.
    controller_.reset();
    DocumentPrompts::install(nullptr);
}

// A failed check in here returns from this helper only. The calling test then runs on without the
// volume, so the first failure reported is the one to look at.
void TestUndo::showSmallVolume(VoxelDocument* d)
{
    const QString path = dir_.filePath(QStringLiteral("small.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(smallVolumeFile());
    // Closing flushes the bytes to disk before the document opens the same path.
    file.close();
    // Picked through the pop-up's file entry, as the user does.
    windowtest::DialogAnswerer answerer(path);
    // The answerer must exist before this call, because changing the index brings up the file
    // dialog, which has to be answered before the call can return.
    popUp(d, "datasetPopUp")->setCurrentIndex(2);
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(d->oglview()->shownVolume());
    QCOMPARE(d->oglview()->shownVolume()->x(), 5);
}

void TestUndo::editMenuFollowsFileMenu()
{
    VoxelDocument* d = newDocument();
    QStringList titles;
    // Menu titles may carry an ampersand that marks the shortcut letter. It is removed from a copy
    // of the text, so the menu itself is untouched.
    for (QAction* menu : qobject_cast<QMainWindow*>(d->window())->menuBar()->actions())
        titles << menu->text().remove(QLatin1Char('&'));
    QCOMPARE(titles.mid(0, 3),
             (QStringList{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View")}));
    QAction* undo = d->window()->findChild<QAction*>(QStringLiteral("undoAction"));
    QAction* redo = d->window()->findChild<QAction*>(QStringLiteral("redoAction"));
    QVERIFY(undo && redo);
    QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(redo->shortcut(), QKeySequence(QKeySequence::Redo));
    QVERIFY(!undo->isEnabled());
}

// Each row pairs an edit with the name its step must carry after "Undo ". An edit has to change
// the state of a new document and push exactly one step, or the test body fails.
void TestUndo::undoAndRedoRestoreExactly_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("name");
    QTest::newRow("slider") << Edit([](VoxelDocument* d) {
        slider(d, &SettingsSet::latitudeSlider)->setFloatValue(33.3f);
    }) << QStringLiteral("Latitude");
    QTest::newRow("pop-up") << Edit([](VoxelDocument* d) {
        QComboBox* p = popUp(d, "method3DPopUp");
        // Switches between entries 0 and 1, so the index changes whichever of them was current.
        p->setCurrentIndex(p->currentIndex() == 0 ? 1 : 0);
    }) << QStringLiteral("Method");
    QTest::newRow("check box") << Edit([](VoxelDocument* d) {
        d->window()->findChild<QCheckBox*>(QStringLiteral("stepsize3DButton"))->toggle();
    }) << QStringLiteral("Fixed number of steps");
    QTest::newRow("preset button") << Edit([](VoxelDocument* d) {
        d->window()->findChild<QPushButton*>(QStringLiteral("presetSButton"))->click();
    }) << QStringLiteral("View from Side");
    QTest::newRow("editor insert") << Edit([](VoxelDocument* d) {
        TransferFunctionView& editor = *d->transferFunction3DEditor();
        const auto& points = *editor.points();
        // Halfway between the first two points, so the press falls on an empty stretch and inserts
        // a point instead of picking one up.
        const double x = (points[0].intX() + points[1].intX()) / 2.0;
        editortest::press(editor, {x, 30});
        editortest::release(editor, {x, 30});
    }) << QStringLiteral("Insert Point");
    QTest::newRow("editor move") << Edit([](VoxelDocument* d) {
        dragEditorPoint(d, 1, {6, -9}, 4);
    }) << QStringLiteral("Move Point");
    QTest::newRow("editor recolour") << Edit([](VoxelDocument* d) {
        HUDHack* panel = HUDHack::shared();
        panel->setEditingClient(d->transferFunction3DEditor());
        panel->setColor({0.25f, 0.5f, 0.75f, 1});
        // The panel is shared between documents, so the editor is detached before its document is
        // destroyed at the end of the row.
        panel->setEditingClient(nullptr);
    }) << QStringLiteral("Change Color");
    QTest::newRow("editor erase") << Edit([](VoxelDocument* d) {
        TransferFunctionView& editor = *d->transferFunction3DEditor();
        // A copy, so the release can use the same coordinates whatever the press did to the list.
        const TransferFunctionPoint p = (*editor.points())[1];
        editortest::press(editor, QPointF(p.intX(), p.intY()));
        editortest::release(editor, QPointF(p.intX(), p.intY()));
        // The click only chooses the point. Since the body allows a single new step, press and
        // release without a move must push none, and Delete must push the one.
        QTest::keyClick(&editor, Qt::Key_Delete);
    }) << QStringLiteral("Erase Point");
    // A preset replaces the whole list in place and posts once.
    QTest::newRow("editor preset") << Edit([](VoxelDocument* d) {
        const auto& presets =
            TransferFunctionPresets::builtIn(TransferFunctionPreset::Kind::Editor3D);
        TransferFunctionPresetMenu::apply(d->transferFunction3DEditor(), presets.back().points);
    }) << QStringLiteral("Apply Preset");
    // The drag runs in both directions at once, yet it has to give one step under the single name
    // Longitude.
    QTest::newRow("view drag") << Edit([](VoxelDocument* d) {
        dragView(d, viewCentre(d), viewCentre(d) + QPointF(40, 16));
    }) << QStringLiteral("Longitude");
    QTest::newRow("key") << Edit([](VoxelDocument* d) {
        QTest::keyClick(d->oglview(), Qt::Key_Up);
    }) << QStringLiteral("Latitude");
    // Entry 0 is the 2D mode, so this row makes the panel swap its groups, and undo and redo have
    // to swap them back each time.
    QTest::newRow("mode") << Edit([](VoxelDocument* d) {
        popUp(d, "modusPopUp")->setCurrentIndex(0);
    }) << QStringLiteral("Mode");
}

void TestUndo::undoAndRedoRestoreExactly()
{
    QFETCH(Edit, edit);
    QFETCH(QString, name);
    VoxelDocument* d = newDocument();
    // A value the slider holds but no handle position gives.
    slider(d, &SettingsSet::orientationSlider)->setFloatValue(std::nextafter(12.5f, 13.f));
    // Taken after the slider is set, so undo must bring back that exact value. It is one float
    // step above 12.5, about 12.50000095, and a restore by way of the integer handle position
    // would lose the difference.
    const DocumentState start = d->currentState();
    const QImage startPicture = picture(d);
    const int startHeight = PanelAnimator::frame(d->settingsPanel()).height();
    const int steps = d->undoStack()->count();

    edit(d);
    const DocumentState edited = d->currentState();
    const QImage editedPicture = picture(d);
    const int editedHeight = PanelAnimator::frame(d->settingsPanel()).height();
    // Without this check an edit that did nothing would pass the undo comparisons below.
    QVERIFY(!edited.sameAs(start));
    QCOMPARE(d->undoStack()->count(), steps + 1);
    QCOMPARE(undoText(d), QStringLiteral("Undo ") + name);

    d->undoStack()->undo();
    QVERIFY(d->currentState().sameAs(start));
    QVERIFY(controlsShowRecord(d));
    QVERIFY(panelShowsRecord(d));
    QCOMPARE(PanelAnimator::frame(d->settingsPanel()).height(), startHeight);
    QCOMPARE(picture(d), startPicture);
    // The editors show the lists the document keeps.
    QCOMPARE(d->transferFunction3DEditor()->points(), d->model().transferFunction3DView().points());

    // Redo must return the very state seen after the edit, including layout and picture, and not
    // merely repeat the action.
    d->undoStack()->redo();
    QVERIFY(d->currentState().sameAs(edited));
    QVERIFY(controlsShowRecord(d));
    QVERIFY(panelShowsRecord(d));
    QCOMPARE(PanelAnimator::frame(d->settingsPanel()).height(), editedHeight);
    QCOMPARE(picture(d), editedPicture);
}

void TestUndo::dragIsOneStep_data()
{
    QTest::addColumn<Edit>("drag");
    QTest::newRow("view") << Edit(
        [](VoxelDocument* d) { dragView(d, viewCentre(d), viewCentre(d) + QPointF(30, -20), 5); });
    QTest::newRow("panel slider") << Edit(
        [](VoxelDocument* d) { dragSlider(d, &SettingsSet::zoom3DSlider, 4); });
    QTest::newRow("editor point") << Edit([](VoxelDocument* d) {
        dragEditorPoint(d, 2, {-10, 12}, 5);
    });
    QTest::newRow("held key") << Edit([](VoxelDocument* d) {
        QWidget* view = d->oglview();
        // One fresh press and three auto-repeats with a single release at the end imitate a key
        // held down. The events are built by hand because QTest::keyClick sends a release with
        // each press. sendEvent delivers at once, so events on the stack are fine.
        for (bool repeat : {false, true, true, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(view, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(view, &release);
    });
}

void TestUndo::dragIsOneStep()
{
    QFETCH(Edit, drag);
    VoxelDocument* d = newDocument();
    const DocumentState start = d->currentState();
    // The same gesture runs twice: the moves within a run must merge into one step, and the second
    // run must not merge into the first. Undoing then passes through the state between the two.
    drag(d);
    QCOMPARE(d->undoStack()->count(), 1);
    const DocumentState first = d->currentState();
    drag(d);
    // The next drag is a step of its own.
    QCOMPARE(d->undoStack()->count(), 2);
    d->undoStack()->undo();
    QVERIFY(d->currentState().sameAs(first));
    d->undoStack()->undo();
    QVERIFY(d->currentState().sameAs(start));
}

void TestUndo::windowDragIsOneStep()
{
    VoxelDocument* d = newDocument();
    showSmallVolume(d);
    popUp(d, "modusPopUp")->setCurrentIndex(0);
    const DocumentState start = d->currentState();
    const QImage startPicture = picture(d);
    // Counted afterwards as a difference, because the switch to 2D above has already pushed a step
    // of its own.
    const int steps = d->undoStack()->count();
    QWidget* view = d->oglview();
    const QPointF at = viewCentre(d);
    // A right drag in five moves: one step.
    mousetest::sendMouse(view, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    // A move has no button of its own but reports the right one as held. Offsets count from the
    // press: (-30, -10), (-60, -20), up to (-150, -50), where the release follows.
    for (int i = 1; i <= 5; ++i)
        mousetest::sendMouse(view, QEvent::MouseMove, at + QPointF(-30 * i, -10 * i), Qt::NoButton,
                             Qt::RightButton);
    mousetest::sendMouse(view, QEvent::MouseButtonRelease, at + QPointF(-150, -50), Qt::RightButton,
                         Qt::NoButton);
    const DocumentState dragged = d->currentState();
    const QImage draggedPicture = picture(d);
    // Shows that the drag really narrowed the window; otherwise the undo checks would compare
    // equal states.
    QVERIFY(dragged.settings.window2DHigh - dragged.settings.window2DLow < 4095);
    QVERIFY(draggedPicture != startPicture);
    QCOMPARE(d->undoStack()->count(), steps + 1);
    QCOMPARE(undoText(d), QStringLiteral("Undo Window and Level"));

    d->undoStack()->undo();
    QVERIFY(d->currentState().sameAs(start));
    QCOMPARE(picture(d), startPicture);
    d->undoStack()->redo();
    QVERIFY(d->currentState().sameAs(dragged));
    QCOMPARE(picture(d), draggedPicture);

    // The reset is a step of its own.
    mousetest::sendMouse(view, QEvent::MouseButtonDblClick, at, Qt::RightButton, Qt::RightButton);
    mousetest::sendMouse(view, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    QCOMPARE(d->undoStack()->count(), steps + 2);
    QCOMPARE(undoText(d), QStringLiteral("Undo Reset Window"));
    // The reset reaches the same picture as undoing the drag, but as a new step on top, so undoing
    // it brings the dragged window back.
    QCOMPARE(picture(d), startPicture);
    d->undoStack()->undo();
    QVERIFY(d->currentState().sameAs(dragged));
}

void TestUndo::savedStateDecidesEditedMark()
{
    VoxelDocument* d = newDocument();
    FloatSlider* latitude = slider(d, &SettingsSet::latitudeSlider);
    latitude->setFloatValue(10);
    // The silent prompts hand this path to save() where a user would pick a file.
    prompts_.savePath = dir_.filePath(QStringLiteral("saved.qfd"));
    QVERIFY(d->save());
    QVERIFY(!d->isEdited());
    latitude->setFloatValue(20);
    QVERIFY(d->isEdited());
    // The save lies after the first step. Going back from 20 to 10 reaches it and clears the mark,
    // redo leaves it again, and two undos go past it to the default value, which also counts as
    // edited.
    d->undoStack()->undo();
    QVERIFY(!d->isEdited());
    QVERIFY(d->window()->isWindowModified() == false);
    d->undoStack()->redo();
    QVERIFY(d->isEdited());
    // Before the save is also away from it.
    d->undoStack()->undo();
    d->undoStack()->undo();
    QCOMPARE(d->settings().latitudeSlider, setting(&SettingsSet::latitudeSlider).defaultValue);
    QVERIFY(d->isEdited());

    // Reverting starts afresh, at the saved state.
    QVERIFY(d->revertToSaved());
    // The history goes with the revert, so undo cannot lead back to edits made before it. The
    // latitude is the 10 that was saved, neither the later 20 nor the default.
    QCOMPARE(d->undoStack()->count(), 0);
    QCOMPARE(d->settings().latitudeSlider, 10.f);
    QVERIFY(!d->isEdited());
}

void TestUndo::volumeLoadClearsHistory()
{
    VoxelDocument* d = newDocument();
    slider(d, &SettingsSet::latitudeSlider)->setFloatValue(10);
    QCOMPARE(d->undoStack()->count(), 1);
    showSmallVolume(d);
    QCOMPARE(d->undoStack()->count(), 0);
    // The stack is empty here and the document is still edited, so an empty history must not be
    // taken for an unchanged document.
    QVERIFY(d->isEdited());
    // Steps after the load are undoable, but none returns to the saved state.
    slider(d, &SettingsSet::latitudeSlider)->setFloatValue(20);
    d->undoStack()->undo();
    QCOMPARE(d->settings().latitudeSlider, 10.f);
    QVERIFY(d->isEdited());

    // A file that is not a volume leaves the volume, and the steps, as they were.
    const QString bad = dir_.filePath(QStringLiteral("bad.dat"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a volume");
    file.close();
    int alerts = 0;
    // Replaces the alert with a counter, so that no message box waits for an answer and the test
    // can tell that exactly one was raised.
    d->setVolumeAlert([&alerts](const QString&, const QString&) { ++alerts; });
    // Kept as a pointer: the comparison below asks for the same volume object, not for one with
    // equal contents.
    const Volume* shown = d->oglview()->shownVolume();
    d->openVolumeFile(bad);
    QCOMPARE(alerts, 1);
    QCOMPARE(d->oglview()->shownVolume(), shown);
    // The count includes steps that were undone, so the 1 here is the change to 20, still waiting
    // for the redo that follows.
    QCOMPARE(d->undoStack()->count(), 1);
    d->undoStack()->redo();
    QCOMPARE(d->settings().latitudeSlider, 20.f);
}

void TestUndo::keysMoveTheirSlider_data()
{
    QTest::addColumn<bool>("in2D");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("field");
    // The change of the field; NaN: the same change as `reference`.
    QTest::addColumn<double>("change");
    QTest::addColumn<Edit>("reference");
    // NaN marks the rows that are checked against a reference action. It is unequal even to
    // itself, so the body has to test for it with std::isnan.
    const double same = std::nan("");
    // An empty function, which would throw if called. Rows that use it must give a number in the
    // change column, because the body then returns before it reaches the reference.
    const Edit none;
    const int shift = Qt::ShiftModifier;
    // In 3D an arrow key turns the view by 5, or by 1 with Shift. Down raises the latitude and Up
    // lowers it.
    QTest::newRow("3D right") << false << int(Qt::Key_Right) << 0
                              << QStringLiteral("longitudeSlider") << 5.0 << none;
    QTest::newRow("3D left, Shift")
        << false << int(Qt::Key_Left) << shift << QStringLiteral("longitudeSlider") << -1.0 << none;
    QTest::newRow("3D down") << false << int(Qt::Key_Down) << 0 << QStringLiteral("latitudeSlider")
                             << 5.0 << none;
    QTest::newRow("3D up, Shift") << false << int(Qt::Key_Up) << shift
                                  << QStringLiteral("latitudeSlider") << -1.0 << none;
    // Plus and minus are held to one wheel notch at the centre of the view; 120 is the angle delta
    // Qt reports for a notch.
    QTest::newRow("3D plus") << false << int(Qt::Key_Plus) << 0 << QStringLiteral("zoom3DSlider")
                             << same
                             << Edit([](VoxelDocument* d) { turnWheel(d, viewCentre(d), 120); });
    QTest::newRow("3D minus") << false << int(Qt::Key_Minus) << 0 << QStringLiteral("zoom3DSlider")
                              << same
                              << Edit([](VoxelDocument* d) { turnWheel(d, viewCentre(d), -120); });
    // 2D: a twentieth of the view, as a drag of that length.
    QTest::newRow("2D right") << true << int(Qt::Key_Right) << 0
                              << QStringLiteral("offsetX2DSlider") << same
                              << Edit([](VoxelDocument* d) {
                                     // A view 400 wide, for example, gives a drag of 20 to the
                                     // right, made in one move.
                                     const QPointF c = viewCentre(d);
                                     dragView(d, c, c + QPointF(d->oglview()->width() / 20.0, 0),
                                              1);
                                 });
    QTest::newRow("2D up") << true << int(Qt::Key_Up) << 0 << QStringLiteral("offsetY2DSlider")
                           << same << Edit([](VoxelDocument* d) {
                                  const QPointF c = viewCentre(d);
                                  // Subtracted because widget coordinates grow downwards, so the
                                  // Up key matches a drag towards the top.
                                  dragView(d, c, c - QPointF(0, d->oglview()->height() / 20.0), 1);
                              });
    QTest::newRow("2D plus") << true << int(Qt::Key_Plus) << 0 << QStringLiteral("zoom2DSlider")
                             << same
                             << Edit([](VoxelDocument* d) { turnWheel(d, viewCentre(d), 120); });
    // One voxel of the small volume's 3 along z, the default viewing axis's depth.
    QTest::newRow("2D page up") << true << int(Qt::Key_PageUp) << 0 << QStringLiteral("sliceSlider")
                                << 1.0 / 3 << none;
    QTest::newRow("2D page down") << true << int(Qt::Key_PageDown) << 0
                                  << QStringLiteral("sliceSlider") << -1.0 / 3 << none;
    // Home has to do the same as resetView(). The body first sets the zoom to 40, so there is
    // something to reset.
    QTest::newRow("3D home") << false << int(Qt::Key_Home) << 0 << QStringLiteral("zoom3DSlider")
                             << same << Edit([](VoxelDocument* d) { d->resetView(); });
}

void TestUndo::keysMoveTheirSlider()
{
    QFETCH(bool, in2D);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, field);
    QFETCH(double, change);
    QFETCH(Edit, reference);
    VoxelDocument* d = newDocument();
    // The view takes the focus by a click but not by Tab, so it stays out of the Tab order.
    QCOMPARE(d->oglview()->focusPolicy(), Qt::ClickFocus);
    if (in2D) {
        showSmallVolume(d);
        popUp(d, "modusPopUp")->setCurrentIndex(0);
        // The page key rows expect a change of 1/3, which holds only while the view looks along z,
        // where the small volume has 3 voxels.
        QCOMPARE(ViewingDirection::of(d->settings().directionPopUp).depth, 2);
        d->slider(&SettingsSet::zoom2DSlider)->setFloatValue(1);
    } else {
        d->slider(&SettingsSet::zoom3DSlider)->setFloatValue(40);
    }
    auto* s = qobject_cast<FloatSlider*>(d->control(field));
    QVERIFY(s);
    const float before = s->floatValue();
    const int steps = d->undoStack()->count();
    QTest::keyClick(d->oglview(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const float after = s->floatValue();
    QVERIFY(after != before);
    // One press, one undo step.
    QCOMPARE(d->undoStack()->count(), steps + 1);
    // The key must reach the record as well as the control on the panel.
    QCOMPARE(d->settings().*findSetting(field)->sliderField, after);
    if (!std::isnan(change)) {
        // The tolerance covers float rounding: 1/3 has no exact float value, and the subtraction
        // rounds again.
        QVERIFY2(std::abs(double(after - before) - change) < 1e-5,
                 qPrintable(QString::number(after - before)));
        return;
    }
    // Undo puts the slider back where the key found it, so the reference action starts from the
    // same value and its result can be compared directly.
    d->undoStack()->undo();
    QCOMPARE(s->floatValue(), before);
    reference(d);
    QCOMPARE(s->floatValue(), after);
}

void TestUndo::editorKeysActOnClickedPoint()
{
    VoxelDocument* d = newDocument();
    TransferFunctionView& editor = *d->transferFunction3DEditor();
    // A copy of the whole list, since the keys below change the one in the editor.
    const TransferFunction::PointList start = *editor.points();
    // An end point: arrows move it as its rules allow, Delete keeps it.
    const TransferFunctionPoint end = start.back();
    editortest::press(editor, QPointF(end.intX(), end.intY()));
    editortest::release(editor, QPointF(end.intX(), end.intY()));
    QTest::keyClick(&editor, Qt::Key_Delete);
    QCOMPARE(editor.points()->size(), start.size());
    // Shift makes the arrow move 10 instead of 1. Down lowers intY, so the points' vertical axis
    // runs upwards.
    QTest::keyClick(&editor, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(editor.points()->back().intX(), end.intX());
    QCOMPARE(editor.points()->back().intY(), end.intY() - 10);
    // An inner point: one pixel each way.
    const TransferFunctionPoint inner = start[1];
    editortest::press(editor, QPointF(inner.intX(), inner.intY()));
    editortest::release(editor, QPointF(inner.intX(), inner.intY()));
    QTest::keyClick(&editor, Qt::Key_Right);
    QTest::keyClick(&editor, Qt::Key_Up);
    QCOMPARE((*editor.points())[1].intX(), inner.intX() + 1);
    QCOMPARE((*editor.points())[1].intY(), inner.intY() + 1);
    // Shift+Down, Right and Up make the three steps. The refused Delete left none, and the two
    // inner moves stay apart because each click releases its key.
    QCOMPARE(d->undoStack()->count(), 3);
    QCOMPARE(undoText(d), QStringLiteral("Undo Move Point"));
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(editor.points()->size(), start.size() - 1);
    // Four undos take back the erase, Up, Right and the move of the end point, in that order.
    for (int i = 0; i < 4; ++i)
        d->undoStack()->undo();
    QVERIFY(DocumentState::samePoints(*editor.points(), start));
}

void TestUndo::tabWalksThePanelInRows()
{
    VoxelDocument* d = newDocument();
    QWidget* panel = d->settingsPanel();
    QStringList chain;
    QWidget* w = d->control(QStringLiteral("modusPopUp"));
    // The chain as Tab follows it: controls that take the focus by Tab and
    // show in the panel's current layout.
    do {
        // The focus chain runs through the whole window and includes hidden widgets and ones that
        // take no Tab, so all three conditions are needed to keep what a user would reach within
        // the panel.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(panel) && panel->isAncestorOf(w))
            chain << w->objectName();
        // The chain is a ring, so the walk normally ends back at the first control. The limit of
        // 40 names, well above the 17 expected, stops it if that control is never met again.
        w = w->nextInFocusChain();
    } while (w != d->control(QStringLiteral("modusPopUp")) && chain.size() < 40);
    // Only one of the two sliders shows at a time, depending on the check box for a fixed number
    // of steps.
    const QString steps = d->settings().stepsize3DButton == 1 ? QStringLiteral("steps3DSlider")
                                                              : QStringLiteral("stepsize3DSlider");
    // The order for a new document, which starts in 3D mode. A control added to the 3D group needs
    // its place both here and in the panel's Tab order.
    const QStringList rows{QStringLiteral("modusPopUp"),
                           QStringLiteral("datasetPopUp"),
                           QStringLiteral("method3DPopUp"),
                           QStringLiteral("stepsize3DButton"),
                           QStringLiteral("stepsize3DTextField"),
                           steps,
                           QStringLiteral("latitudeSlider"),
                           QStringLiteral("longitudeSlider"),
                           QStringLiteral("orientationSlider"),
                           QStringLiteral("presetTButton"),
                           QStringLiteral("presetSButton"),
                           QStringLiteral("presetFButton"),
                           QStringLiteral("offsetX3DSlider"),
                           QStringLiteral("offsetY3DSlider"),
                           QStringLiteral("zoom3DSlider"),
                           QStringLiteral("presetButton"),
                           QStringLiteral("transferFunction3DView")};
    QCOMPARE(chain, rows);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file;
// without it the class's meta-object would be missing at link time.
int main(int argc, char** argv)
{
    return windowtest::runTests<TestUndo>(argc, argv);
}

#include "tst_undo.moc"
