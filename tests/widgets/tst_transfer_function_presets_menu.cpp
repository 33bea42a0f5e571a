/*
 * Drives the presets menu of the transfer function editors and checks what choosing, saving and
 * deleting an entry does to the editor, the document, the view and the stored presets. Some tests
 * use whole documents from the controller; the window tests mostly use a lone 2D editor with its
 * own DisplayWindowControl, whose callbacks record the effects. The prompts for a preset's name
 * and for a refused name are replaced by callbacks that read and fill members of the test class.
 * Presets outlast a document, so the settings are redirected before the first test and cleared
 * after each one.
 */
#include "CocoaOpenGLView.h"
#include "ColourTable.h"
#include "DisplayWindowControl.h"
#include "DocumentController.h"
#include "DocumentModel.h"
#include "DocumentPrompts.h"
#include "DocumentWindowTestSupport.h"
#include "EditorTestSupport.h"
#include "RenderMethods.h"
#include "SettingsSet.h"
#include "TransferFunctionPresetButton.h"
#include "TransferFunctionPresetMenu.h"
#include "TransferFunctionPresetStore.h"
#include "TransferFunctionPresets.h"
#include "TransferFunctionView.h"
#include "TransferFunctionViewRestricted.h"
#include "VoxelDocument.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using Kind = TransferFunctionPreset::Kind;

namespace {

// The ways to a presets menu: the button has it as its own menu, while the two context menus hold
// it as a submenu.
enum class Route { Button, InnerPointMenu, EndPointMenu };

// Matches the whole text and looks at this menu's own actions, not into submenus. Returns null
// when nothing matches, which the tests also use to show that an entry is absent.
QAction* findAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

using windowtest::colourTexture;

// The table the document's mode should show, as the texture holds it.
QByteArray expectedTable(VoxelDocument* d)
{
    // Built afresh from the document's points, so a view that missed a change gives a texture that
    // differs from it.
    const ColourTable::Bytes table = ColourTable::build(
        ColourTable::forMode(d->settings().modusPopUp, d->model().transferFunction2DView(),
                             d->model().transferFunction3DView()));
    // This constructor copies the bytes, which is needed because the table is a local.
    return QByteArray(reinterpret_cast<const char*>(table.data()), int(table.size()));
}

QStringList texts(QMenu* menu)
{
    // Separators are left out, so positions in the list count real entries and can be compared
    // with a list of names.
    QStringList list;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            list << action->text();
    return list;
}

} // namespace

// Lets QTest carry a Route in a data column. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Route)

class TestTransferFunctionPresetsMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void choosingAPresetReplacesTheSharedPoints_data();
    void choosingAPresetReplacesTheSharedPoints();
    void aSavedLookReachesOtherDocumentsAndCanBeDeleted();
    void builtInNamesAreRefused();
    void ctWindowsOnlyForHounsfieldUnits_data();
    void ctWindowsOnlyForHounsfieldUnits();
    void ctWindowSetsTheWindowThroughTheRange_data();
    void ctWindowSetsTheWindowThroughTheRange();
    void aDicomCtOffersItsWindows();

private:
    VoxelDocument* newDocument() { return windowtest::showNewDocument(*controller_); }
    // The presets menu a route leads to, with the button placed beside the
    // editor as the document window places it.
    TransferFunctionPresetMenu* presetsMenu(TransferFunctionView* editor, Route route);

    QTemporaryDir settingsDir_;
    windowtest::SilentPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    // Filled by the refusal prompt installed in init(), in the order the names were turned down.
    QStringList refused_;
    // The answer to the next request for a name; nullopt acts as a cancelled prompt.
    std::optional<QString> nameToGive_;
};

void TestTransferFunctionPresetsMenu::initTestCase()
{
    // The store's per-user settings go to a folder of the test's own.
    QVERIFY(settingsDir_.isValid());
    // setPath() does not affect QSettings objects that already exist, so this comes before any
    // test makes a store. Both formats are redirected, whichever one the store uses.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settingsDir_.path());
}

void TestTransferFunctionPresetsMenu::init()
{
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
    // One test object serves all tests and data rows, so these members would otherwise keep the
    // last test's values.
    refused_.clear();
    nameToGive_.reset();
    // The first callback supplies the name for a preset to be saved, the second is told of a
    // refused name. Both read members through this, so they are taken out again in cleanup().
    TransferFunctionPresetMenu::installPrompts(
        {[this](QWidget*) { return nameToGive_; },
         [this](QWidget*, const QString& name) { refused_ << name; }});
}

void TestTransferFunctionPresetsMenu::cleanup()
{
    controller_.reset();
    DocumentPrompts::install(nullptr);
    TransferFunctionPresetMenu::installPrompts({});
    // Removes the presets a test has saved, even when it failed halfway, so the next one starts
    // with the built-in ones.
    QSettings(QSettings::UserScope, QStringLiteral("Quenfar"), QStringLiteral("Quenfar")).clear();
}

TransferFunctionPresetMenu*
TestTransferFunctionPresetsMenu::presetsMenu(TransferFunctionView* editor, Route route)
{
    // The editor's window is the parent and deletes the button, so the caller need not keep it.
    auto* button = new TransferFunctionPresetButton(editor, editor->window());
    QMenu* host = route == Route::Button           ? button->menu()
                  : route == Route::InnerPointMenu ? editor->cm()
                                                   : editor->cms();
    if (route == Route::Button)
        return qobject_cast<TransferFunctionPresetMenu*>(host);
    // The submenu is found by its title in the context menu. A missing entry gives null, which
    // callers check where they need the menu.
    QAction* entry = findAction(host, TransferFunctionPresetMenu::presetsTitle());
    return entry ? qobject_cast<TransferFunctionPresetMenu*>(entry->menu()) : nullptr;
}

void TestTransferFunctionPresetsMenu::choosingAPresetReplacesTheSharedPoints_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("name");
    // Together the rows take each route at least once and cover both editors. True in the first
    // column means the 2D editor, whose opacity is fixed.
    QTest::newRow("2D button") << true << Route::Button << QStringLiteral("Viridis");
    QTest::newRow("2D inner point") << true << Route::InnerPointMenu << QStringLiteral("Hot");
    QTest::newRow("3D end point") << false << Route::EndPointMenu << QStringLiteral("Bone");
    QTest::newRow("3D button") << false << Route::Button << QStringLiteral("Soft Tissue");
}

void TestTransferFunctionPresetsMenu::choosingAPresetReplacesTheSharedPoints()
{
    QFETCH(bool, restricted);
    QFETCH(Route, route);
    QFETCH(QString, name);
    VoxelDocument* d = newDocument();
    TransferFunctionView* editor =
        restricted ? d->transferFunction2DEditor() : d->transferFunction3DEditor();
    QCOMPARE(editor->cantChangeOpacity(), restricted);
    const TransferFunction& model =
        restricted ? d->model().transferFunction2DView() : d->model().transferFunction3DView();
    // This keeps the shared list itself, not a copy of its points. The later checks can then tell
    // a change made in place from a list that was swapped for a new one.
    const auto shared = editor->points();
    QCOMPARE(model.points(), shared);
    QVERIFY(!d->isEdited());

    TransferFunctionPresetMenu* menu = presetsMenu(editor, route);
    QVERIFY(menu);
    // Only the editor's own kind is offered.
    QStringList builtIns;
    for (const TransferFunctionPreset& preset :
         TransferFunctionPresets::builtIn(TransferFunctionPresets::kindFor(restricted)))
        builtIns << preset.name;
    // The built-in presets come first and in their own order, followed directly by the save and
    // delete entries.
    QCOMPARE(texts(menu).mid(0, builtIns.size()), builtIns);
    QCOMPARE(texts(menu).mid(builtIns.size()),
             (QStringList{TransferFunctionPresetMenu::saveTitle(),
                          TransferFunctionPresetMenu::deleteTitle()}));

    const QByteArray tableBefore = colourTexture(d->oglview());
    // The recorder has to exist before the trigger, or the post it is to count would be missed.
    editortest::PostRecorder posts;
    QAction* action = findAction(menu, name);
    QVERIFY(action);
    action->trigger();

    // The expected points are the preset's own, converted at the editor's default size with the
    // same restriction the editor has.
    const auto expected = TransferFunctionPresets::toPointList(
        TransferFunctionPresets::findBuiltIn(TransferFunctionPresets::kindFor(restricted), name)
            ->points,
        float(TransferFunctionView::defaultSize().width()),
        float(TransferFunctionView::defaultSize().height()), restricted);
    // Makes sure the preset differs from the default points; otherwise the next comparison could
    // pass without any change.
    QVERIFY(*shared != TransferFunction::defaultPoints(360, 120, restricted));
    QCOMPARE(*shared, expected);
    // The very list the document holds, changed in place.
    QCOMPARE(editor->points(), shared);
    QCOMPARE(model.points(), shared);
    // One post in all, and that one from the editor: choosing a preset announces the whole list
    // once, not point by point.
    QCOMPARE(posts.count(), 1);
    QCOMPARE(posts.countFrom(editor), 1);
    QVERIFY(d->isEdited());
    // The view shows the new table when this editor is its mode's.
    QCOMPARE(colourTexture(d->oglview()), expectedTable(d));
    // Compared by address: this asks whether the function the current mode draws with is the one
    // just edited. If it is not, the texture must stay as it was.
    const bool modeOfThisEditor =
        &ColourTable::forMode(d->settings().modusPopUp, d->model().transferFunction2DView(),
                              d->model().transferFunction3DView()) == &model;
    QCOMPARE(colourTexture(d->oglview()) != tableBefore, modeOfThisEditor);
}

void TestTransferFunctionPresetsMenu::aSavedLookReachesOtherDocumentsAndCanBeDeleted()
{
    VoxelDocument* a = newDocument();
    VoxelDocument* b = newDocument();
    // All three menus exist before anything is saved, so the later checks depend on refresh() to
    // bring in the new preset.
    TransferFunctionPresetMenu* fromA = presetsMenu(a->transferFunction3DEditor(), Route::Button);
    TransferFunctionPresetMenu* toB = presetsMenu(b->transferFunction3DEditor(), Route::Button);
    TransferFunctionPresetMenu* b2D = presetsMenu(b->transferFunction2DEditor(), Route::Button);

    // An edited look in A: the Bone ramp with its second point moved.
    findAction(fromA, QStringLiteral("Bone"))->trigger();
    (*a->transferFunction3DEditor()->points())[1].x = 100;
    // A copy of the points, taken after the edit, so that later changes in document A cannot alter
    // what B is compared with.
    const TransferFunction::PointList look = *a->transferFunction3DEditor()->points();
    // Set before the save entry is triggered, because the prompt callback reads it at that moment.
    nameToGive_ = QStringLiteral("My Bone");
    findAction(fromA, TransferFunctionPresetMenu::saveTitle())->trigger();
    QCOMPARE(refused_, QStringList{});

    toB->refresh(); // as opening it does
    b2D->refresh();
    // The preset was saved from a 3D editor, so the 2D menu does not list it even after a refresh.
    QVERIFY(!findAction(b2D, QStringLiteral("My Bone")));
    QVERIFY(!b->isEdited());
    findAction(toB, QStringLiteral("My Bone"))->trigger();
    // The second point was moved after Bone was chosen, so equality shows that the edited points
    // were saved and not the built-in ramp.
    QCOMPARE(*b->transferFunction3DEditor()->points(), look);
    QCOMPARE(*b->model().transferFunction3DView().points(), look);
    QVERIFY(b->isEdited());

    // The delete submenu lists the user's presets only.
    QAction* deleteEntry = findAction(toB, TransferFunctionPresetMenu::deleteTitle());
    QVERIFY(deleteEntry && deleteEntry->isEnabled());
    QCOMPARE(texts(deleteEntry->menu()), QStringList{QStringLiteral("My Bone")});
    findAction(deleteEntry->menu(), QStringLiteral("My Bone"))->trigger();
    // The preset was deleted through B's menu; A's menu learns of it by refreshing. With no user
    // preset left, its delete entry is disabled.
    fromA->refresh();
    QVERIFY(!findAction(fromA, QStringLiteral("My Bone")));
    QVERIFY(!findAction(fromA, TransferFunctionPresetMenu::deleteTitle())->isEnabled());
    QCOMPARE(TransferFunctionPresetStore().userPresetNames(Kind::Editor3D), QStringList{});
}

namespace {

// The order matters: the data rows pick a title by its index, 0 for brain to 3 for bone. The lung
// title has the minus sign U+2212, not a hyphen, and the lookup compares exact text.
const QStringList kCtWindows = {
    QStringLiteral("Brain (W 80 L 40)"), QStringLiteral("Soft Tissue (W 400 L 40)"),
    QStringLiteral("Lung (W 1500 L \u2212600)"), QStringLiteral("Bone (W 1800 L 400)")};

std::optional<SourceIntensities> sourceOf(double low, double high, const QString& unit)
{
    SourceIntensities s;
    s.range = {low, high};
    s.unit = unit;
    return s;
}

// A 2D editor with a window control of its own, as a document makes them,
// on a record and a volume's source the test gives.
struct WindowedEditor {
    // The record gets its defaults before the control is built on it. The callbacks count edits
    // and collect the names of undo steps, and the source is captured by value because the
    // parameter ends with the constructor.
    explicit WindowedEditor(std::optional<SourceIntensities> source)
    {
        record = SettingsSet::defaults();
        control = new DisplayWindowControl(
            record, &statusBar,
            DisplayWindowControl::Callbacks{[this] { ++edits; },
                                            [this](const QString& name) { steps << name; },
                                            [source] { return source; }},
            &editor);
    }

    TransferFunctionViewRestricted editor;
    QStatusBar statusBar;
    SettingsSet record;
    DisplayWindowControl* control; // owned by the editor
    int edits = 0;
    QStringList steps;
};

} // namespace

void TestTransferFunctionPresetsMenu::ctWindowsOnlyForHounsfieldUnits_data()
{
    QTest::addColumn<std::optional<SourceIntensities>>("source");
    QTest::addColumn<bool>("offered");
    QTest::newRow("CT") << sourceOf(-1024, 3071, QStringLiteral("HU")) << true;
    // This volume has a range but no unit, so a known range alone does not bring the windows into
    // the menu.
    QTest::newRow("MR, no unit") << sourceOf(0, 1162, QString()) << false;
    QTest::newRow(".dat or built-in") << std::optional<SourceIntensities>() << false;
}

void TestTransferFunctionPresetsMenu::ctWindowsOnlyForHounsfieldUnits()
{
    QFETCH(std::optional<SourceIntensities>, source);
    QFETCH(bool, offered);
    WindowedEditor w(source);
    TransferFunctionPresetMenu menu(&w.editor, nullptr);
    const QStringList shown = texts(&menu);
    // The four windows come together or not at all.
    for (const QString& title : kCtWindows)
        QCOMPARE(shown.contains(title), offered);
    // The editor's own presets are there either way.
    QVERIFY(shown.contains(QStringLiteral("Viridis")));

    // Never in the 3D editor's menu, nor in a document's 2D editor for a
    // .dat file.
    if (offered) {
        TransferFunctionView editor3D;
        // The 3D editor gets a control with the same HU source, so it is the kind of editor that
        // keeps the windows out, not a missing control. The editor is the parent and owns the
        // control.
        new DisplayWindowControl(w.record, nullptr, {{}, {}, [source] { return source; }},
                                 &editor3D);
        TransferFunctionPresetMenu menu3D(&editor3D, nullptr);
        QVERIFY(!texts(&menu3D).contains(kCtWindows.front()));
    } else if (!source) {
        VoxelDocument* d = newDocument();
        // The document's 2D editor does have a window control, so the missing entries below come
        // from the volume having no source intensities.
        QVERIFY(DisplayWindowControl::forEditor(d->transferFunction2DEditor()));
        TransferFunctionPresetMenu* documentMenu =
            presetsMenu(d->transferFunction2DEditor(), Route::Button);
        QVERIFY(documentMenu);
        documentMenu->refresh();
        QVERIFY(!texts(documentMenu).contains(kCtWindows.front()));
        QVERIFY(texts(documentMenu).contains(QStringLiteral("Viridis")));
    }
}

// Each window runs from L − W/2 to L + W/2 in HU and is then mapped to 0 … 4095 over the file's
// range. Lung covers −1350 … 150; cut at −1024 it is 1174 wide around −437, which the status
// shows. For bone the range spans 8190 HU, two per unit, so −500 becomes (−500 + 2048) / 2 = 774
// and 1300 becomes 1674.
void TestTransferFunctionPresetsMenu::ctWindowSetsTheWindowThroughTheRange_data()
{
    QTest::addColumn<double>("rangeLow");
    QTest::addColumn<double>("rangeHigh");
    QTest::addColumn<int>("preset");
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    QTest::addColumn<QString>("status");
    // One HU per 12-bit unit: HU + 1024.
    QTest::newRow("brain") << -1024.0 << 3071.0 << 0 << 1024.f << 1104.f
                           << QStringLiteral("W 80 L 40");
    // 40 ± 200 gives −160 … 240 HU, and adding 1024 gives 864 … 1264.
    QTest::newRow("soft tissue") << -1024.0 << 3071.0 << 1 << 864.f << 1264.f
                                 << QStringLiteral("W 400 L 40");
    // −1350 HU lies below the range: cut there, and said so.
    QTest::newRow("lung, cut") << -1024.0 << 3071.0 << 2 << 0.f << 1174.f
                               << QStringLiteral("W 1174 L \u2212437 (Lung (W 1500 L \u2212600) "
                                                 "cut at the file's range)");
    // Two HU per unit from −2048: bone's −500…1300 HU.
    QTest::newRow("bone, two HU a unit")
        << -2048.0 << 6142.0 << 3 << 774.f << 1674.f << QStringLiteral("W 1800 L 400");
}

void TestTransferFunctionPresetsMenu::ctWindowSetsTheWindowThroughTheRange()
{
    QFETCH(double, rangeLow);
    QFETCH(double, rangeHigh);
    QFETCH(int, preset);
    QFETCH(float, low);
    QFETCH(float, high);
    QFETCH(QString, status);
    WindowedEditor w(sourceOf(rangeLow, rangeHigh, QStringLiteral("HU")));
    TransferFunctionPresetMenu menu(&w.editor, nullptr);
    // The points are copied here, so the later comparison would notice a change made in place.
    const auto points = *w.editor.points();
    QAction* action = findAction(&menu, kCtWindows[preset]);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(w.record.window2DLow, low);
    QCOMPARE(w.record.window2DHigh, high);
    QCOMPARE(w.statusBar.currentMessage(), status);
    // The step carries the menu entry's full title, while the status line shows the width and
    // level that resulted.
    QCOMPARE(w.steps, QStringList{kCtWindows[preset]});
    QCOMPARE(w.edits, 1);
    // A window, not a look: the points stay.
    QCOMPARE(*w.editor.points(), points);
    // The same again changes nothing and records nothing.
    action->trigger();
    QCOMPARE(w.steps.size(), 1);
}

void TestTransferFunctionPresetsMenu::aDicomCtOffersItsWindows()
{
    // A CT series as the importer reads it: its unit and range come from
    // the files, and the 2D editor's menu of the document offers the
    // windows through them.
    const QString series =
        QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/oriented/dicom-LPS");
    VoxelDocument* d = newDocument();
    d->openVolumeFile(series);
    // Reading goes on in the background; until the path changes, the document still has its
    // earlier volume.
    QVERIFY(QTest::qWaitFor([d, series] { return d->model().volume().path() == series; }, 30000));
    const std::optional<SourceIntensities> source = d->volume().shownIntensities();
    QVERIFY(source);
    QCOMPARE(source->unit, QStringLiteral("HU"));
    const auto [r0, r1] = source->range;
    // If the range did not hold 0 … 80 HU, the window would be cut and the values expected below
    // would not apply.
    QVERIFY(r0 <= 0 && r1 >= 80); // brain's 0…80 lies inside

    // In 2D, where the 2D editor shows.
    auto* mode = d->settingsPanel()->findChild<QComboBox*>(QStringLiteral("modusPopUp"));
    QVERIFY(mode);
    mode->setCurrentIndex(RenderMethods::Mode2D);
    TransferFunctionPresetMenu* menu = presetsMenu(d->transferFunction2DEditor(), Route::Button);
    QVERIFY(menu);
    // The menu is refreshed by hand because the test never opens it on screen.
    menu->refresh();
    QAction* brain = findAction(menu, kCtWindows[0]);
    QVERIFY(brain);
    const int steps = d->undoStack()->count();
    brain->trigger();
    // The file's low end maps to 0 and its high end to 4095. With a range of −1024 … 3071, for
    // example, 80 HU would come to 1104.
    const auto twelveBit = [&](double hu) { return (hu - r0) / (r1 - r0) * 4095; };
    // The window is compared with a small tolerance, since the range comes from the files and the
    // mapping need not give whole numbers.
    QVERIFY(std::abs(d->settings().window2DLow - twelveBit(0)) < 1e-2);
    QVERIFY(std::abs(d->settings().window2DHigh - twelveBit(80)) < 1e-2);
    // In a document, choosing a window is exactly one undo step, named after the menu entry.
    QCOMPARE(d->undoStack()->count(), steps + 1);
    QCOMPARE(d->undoStack()->undoText(), kCtWindows[0]);
    QCOMPARE(d->window()->findChild<QLabel*>(QStringLiteral("windowLabel"))->text(),
             QStringLiteral("W 80 L 40"));
    // The 3D editor's menu has none.
    TransferFunctionPresetMenu* menu3D = presetsMenu(d->transferFunction3DEditor(), Route::Button);
    // The volume is still the CT series, so its unit alone does not put the windows into the 3D
    // editor's menu.
    QVERIFY(menu3D && !texts(menu3D).contains(kCtWindows[1]));
}

void TestTransferFunctionPresetsMenu::builtInNamesAreRefused()
{
    VoxelDocument* d = newDocument();
    TransferFunctionPresetMenu* menu = presetsMenu(d->transferFunction2DEditor(), Route::Button);
    const auto before = *d->transferFunction2DEditor()->points();
    nameToGive_ = QStringLiteral("greys");
    findAction(menu, TransferFunctionPresetMenu::saveTitle())->trigger();
    // The refusal prompt got the name once, and the store, asked directly, holds no 2D preset.
    QCOMPARE(refused_, QStringList{QStringLiteral("greys")});
    QCOMPARE(TransferFunctionPresetStore().userPresetNames(Kind::Editor2D), QStringList{});
    // A cancelled name stores nothing and asks nothing more.
    nameToGive_.reset();
    // The name is now nullopt, as when the prompt is cancelled. The refusal count stays at 1, so
    // the save stops before the name check can complain.
    findAction(menu, TransferFunctionPresetMenu::saveTitle())->trigger();
    QCOMPARE(refused_.size(), 1);
    QCOMPARE(*d->transferFunction2DEditor()->points(), before);
    // Neither attempt to save touches the points or marks the document as edited.
    QVERIFY(!d->isEdited());
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestTransferFunctionPresetsMenu>(argc, argv);
}

#include "tst_transfer_function_presets_menu.moc"
