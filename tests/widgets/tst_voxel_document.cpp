#include "CocoaOpenGLView.h"
#include "ColourTable.h"
#include "DialogAnswerer.h"
#include "DocumentController.h"
#include "DocumentModel.h"
#include "DocumentPrompts.h"
#include "DocumentWindowTestSupport.h"
#include "EditorTestSupport.h"
#include "FloatSlider.h"
#include "GLDriverResidency.h"
#include "HUDHack.h"
#include "IntensityHistogram.h"
#include "NotificationCenter.h"
#include "RenderMethods.h"
#include "SettingsPanelBinding.h"
#include "SettingsSet.h"
#include "TransferFunctionView.h"
#include "VolumeSource.h"
#include "VoxelDocument.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtGlobal>
#include <bit>

namespace {

using windowtest::colourTexture;

// The exact bit pattern of a float. QCOMPARE treats floats that differ only by rounding as equal,
// which is too lenient for a test that a saved value comes back unchanged. Comparing patterns also
// tells 0 from -0.
quint32 bits(float f)
{
    return std::bit_cast<quint32>(f);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after each of them. The class is declared in a .cpp file, so its meta-object code has to be
// included at the end of that same file. A new test needs both a slot here and a definition.
class TestVoxelDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void panelShowsTheSettingsTable();
    void switchingModesResizesThePanel();
    void openingA2DDocumentShowsTheShortPanel();
    void stepSwitchSwapsItsSlider();
    void presets();
    void editsStayInTheirOwnDocument();
    void aPickedColourReachesOnlyTheEditedPoint();
    void saveAndReopenKeepsEverySetting();
    void revertShowsTheSavedDocument();
    void badChosenVolumeKeepsThePreviousOne();
    void histogramFollowsTheDocumentsVolume();
    void draggingAPointChangesThePicture();
    void openVolumeAsksEveryTimeAndNamesTheFile();
    void resetViewReturnsTheModesZoomAndShifts();
    void stepsFieldShowsWholeStepsAndTakesTypedValues();
    void aSavedDocumentReopensItsVolumeAfterItsFolderMoved();
    void volumesFromTheDesktopOpenInADocument();
    void aFileOfAnotherFormatKeepsItsMapping();

private:
    VoxelDocument* newDocument();
    VoxelDocument* open(const QString& path);

    // The controller's machinery reaches this object through the bare pointer given to
    // DocumentPrompts::install(), so it has to stay in place until cleanup() takes that pointer
    // back.
    windowtest::SilentPrompts prompts_;
    // Holds the documents. The pointers that newDocument() and open() return are borrowed from it
    // and must not be used after closeDocument() or after the reset in cleanup().
    std::unique_ptr<DocumentController> controller_;
    // One folder for the whole run, made with the test object and not per test. Files of earlier
    // tests are therefore still there: opening with WriteOnly truncates them, but QFile::copy()
    // and a rename fail if the target exists, so those names must be used once only.
    QTemporaryDir dir_;
};

void TestVoxelDocument::init()
{
    // Assigned anew so that nothing recorded or changed in the prompts by the previous test
    // carries over.
    prompts_ = windowtest::SilentPrompts();
    DocumentPrompts::install(&prompts_);
    // The factory makes a VoxelDocument for every document the controller needs. The static_casts
    // in open() and shownDocument() rely on this.
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestVoxelDocument::cleanup()
{
    // The documents go first, while the silent prompts are still installed. With the two steps
    // swapped, a question raised while closing an edited document would no longer meet them.
    controller_.reset();
    DocumentPrompts::install(nullptr);
}

VoxelDocument* TestVoxelDocument::newDocument()
{
    return windowtest::showNewDocument(*controller_);
}

VoxelDocument* TestVoxelDocument::open(const QString& path)
{
    // The cast keeps a null result null, so a failed open reaches the caller, which checks it with
    // QVERIFY.
    auto* d = static_cast<VoxelDocument*>(controller_->openDocumentAtPath(path));
    if (!d)
        return nullptr;
    d->oglview()->setInteractiveQuality(false);
    // A fixed size, so that reopened documents are drawn and laid out alike whatever the screen.
    d->window()->resize(480, 360);
    // QVERIFY returns without a value and so cannot be used in a function that returns a pointer.
    // A window that never shows ends the run here instead.
    if (!QTest::qWaitForWindowExposed(d->window()))
        qFatal("the document window was not exposed");
    return d;
}

void TestVoxelDocument::panelShowsTheSettingsTable()
{
    // The panel takes each control's range, default and items from the
    // settings table, as the command line and windowless documents do.
    VoxelDocument* d = newDocument();
    // All but the 2D zoom, which a new window sets so that the slice fits.
    SettingsSet expected = SettingsSet::defaults();
    expected.zoom2DSlider = d->settings().zoom2DSlider;
    QCOMPARE(d->settings(), expected);
    for (const SettingDescriptor& s : settingsTable()) {
        QWidget* control = d->control(s.key());
        // The view and the menus set the values without a control.
        QVERIFY2(bool(control) == s.hasControl(), s.name);
        if (!control)
            continue;
        if (auto* slider = qobject_cast<FloatSlider*>(control)) {
            QCOMPARE(float(slider->minimumValue()), s.minimum);
            QCOMPARE(float(slider->maximumValue()), s.maximum);
        } else if (auto* popUp = qobject_cast<QComboBox*>(control)) {
            QCOMPARE(popUp->count(), int(s.maximum) + 1);
        } else {
            QVERIFY2(qobject_cast<QCheckBox*>(control), s.name);
        }
    }
    auto* method3D = qobject_cast<QComboBox*>(d->control(QStringLiteral("method3DPopUp")));
    for (int i = 0; i < int(RenderMethods::kTitles3D.size()); ++i)
        QCOMPARE(method3D->itemText(i),
                 QString::fromUtf8(RenderMethods::kTitles3D[std::size_t(i)]));
    auto* method2D = qobject_cast<QComboBox*>(d->control(QStringLiteral("method2DPopUp")));
    for (int i = 0; i < int(RenderMethods::kTitles2D.size()); ++i)
        QCOMPARE(method2D->itemText(i),
                 QString::fromUtf8(RenderMethods::kTitles2D[std::size_t(i)]));
    auto* modus = qobject_cast<QComboBox*>(d->control(QStringLiteral("modusPopUp")));
    QCOMPARE(modus->itemText(0), QStringLiteral("2D"));
    QCOMPARE(modus->itemText(1), QStringLiteral("3D"));
    for (const char* title : {"T", "S", "F"})
        QVERIFY(d->window()->findChild<QPushButton*>(
            QStringLiteral("preset%1Button").arg(QLatin1String(title))));
    // The editors the document evaluates are the ones in the panel.
    QCOMPARE(d->transferFunction3DEditor()->points(), d->transferFunction3DView().points());
    QVERIFY(d->transferFunction2DEditor()->cantChangeOpacity());
    QVERIFY(!d->transferFunction3DEditor()->cantChangeOpacity());
    // The table on the GPU is the editor's as shown, not one made while the
    // panel was still being laid out.
    const ColourTable::Bytes table = ColourTable::build(d->transferFunction3DView());
    QCOMPARE(colourTexture(d->oglview()),
             QByteArray(reinterpret_cast<const char*>(table.data()), 1024));
}

void TestVoxelDocument::switchingModesResizesThePanel()
{
    VoxelDocument* d = newDocument();
    // Index 1 is the 3D mode, as the item titles checked in panelShowsTheSettingsTable() show, and
    // it is where a new document starts.
    QCOMPARE(d->settings().modusPopUp, 1);
    QVERIFY(d->view3d()->isVisible());
    QVERIFY(!d->view2d()->isVisible());
    // Measured and not written as a number, because the full height depends on the fonts and style
    // in use. The rest of the test works with differences from it.
    const QRect tall = d->settingsPanel()->geometry();

    auto* modus = qobject_cast<QComboBox*>(d->control(QStringLiteral("modusPopUp")));
    modus->setCurrentIndex(0);
    QCOMPARE(d->settings().modusPopUp, 0);
    // The panel moves with an animation, so the height is polled until it arrives. The 2D panel is
    // 47 pixels shorter than the 3D one.
    QTRY_COMPARE(d->settingsPanel()->geometry().height(), tall.height() - 47);
    // Only the bottom edge may move: a panel that shrank around its centre would pass the height
    // check but fail this one.
    QCOMPARE(d->settingsPanel()->geometry().top(), tall.top());
    QVERIFY(d->view2d()->isVisible());
    QVERIFY(!d->view3d()->isVisible());
    QVERIFY(d->isEdited());

    modus->setCurrentIndex(1);
    // The whole rectangle is compared, so a round trip that ends even one pixel off, in position
    // or size, is caught.
    QTRY_COMPARE(d->settingsPanel()->geometry(), tall);
    QVERIFY(d->view3d()->isVisible());
    QVERIFY(!d->view2d()->isVisible());
}

void TestVoxelDocument::openingA2DDocumentShowsTheShortPanel()
{
    // A fresh document is in 3D mode and gives the full height to compare against.
    const int tallHeight = newDocument()->settingsPanel()->geometry().height();
    // The file is written from a bare model without any window, so the panel's state after opening
    // can only come from the file.
    DocumentModel model;
    model.settings().modusPopUp = 0;
    model.settings().method2DPopUp = 2;
    const QString path = dir_.filePath(QStringLiteral("flat.quenfar"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(*model.dataOfType(QString(), nullptr));
    // Closed before it is opened as a document, as the bytes may still sit in the QFile's buffer
    // until then.
    file.close();

    VoxelDocument* d = open(path);
    QVERIFY(d);
    // Laid out at once, without animation.
    QCOMPARE(d->settingsPanel()->geometry().height(), tallHeight - 47);
    // Checked without polling: a document that opens in 2D must not be seen with the 3D view
    // first.
    QVERIFY(d->view2d()->isVisible());
    QVERIFY(!d->view3d()->isVisible());
    // Method 2 is not the slice: the steps slider shows instead.
    QVERIFY(!d->control(QStringLiteral("sliceSlider"))->isVisible());
    QVERIFY(d->control(QStringLiteral("steps2DSlider"))->isVisible());
    // Filling the controls from a file changes their values just as a user would. None of that may
    // count as an edit, neither in the document nor in the window's title mark.
    QVERIFY(!d->isEdited());
    QVERIFY(!d->window()->isWindowModified());
}

void TestVoxelDocument::stepSwitchSwapsItsSlider()
{
    VoxelDocument* d = newDocument();
    auto* button = qobject_cast<QCheckBox*>(d->control(QStringLiteral("stepsize3DButton")));
    auto* steps = qobject_cast<FloatSlider*>(d->control(QStringLiteral("steps3DSlider")));
    auto* stepsize = qobject_cast<FloatSlider*>(d->control(QStringLiteral("stepsize3DSlider")));
    // Off means steps of a fixed length, so the length slider takes the place of the slider for
    // the number of steps.
    button->setChecked(false);
    QCOMPARE(d->settings().stepsize3DButton, 0);
    QTRY_VERIFY(stepsize->isVisible());
    QVERIFY(!steps->isVisible());
    // One text field serves both sliders, so after the swap it has to hold the value of the one
    // now in use.
    QCOMPARE(d->stepsize3DTextField()->text(), stepsize->valueText());

    // Set while this slider is hidden. The field must pick the value up at the switch, not keep
    // the text of the slider that was in use.
    steps->setFloatValue(40.7f);
    button->setChecked(true);
    QCOMPARE(d->settings().stepsize3DButton, 1);
    QTRY_VERIFY(steps->isVisible());
    QVERIFY(d->steps3DLabel()->isVisible());
    QVERIFY(!stepsize->isVisible());
    QVERIFY(!d->stepsize3DLabel()->isVisible());
    // 40.7 renders with 40 steps, and the field says so.
    QCOMPARE(d->stepsize3DTextField()->text(), QStringLiteral("40"));
    QVERIFY(d->isEdited());
}

void TestVoxelDocument::presets()
{
    VoxelDocument* d = newDocument();
    auto* longitude = qobject_cast<FloatSlider*>(d->control(QStringLiteral("longitudeSlider")));
    auto* latitude = qobject_cast<FloatSlider*>(d->control(QStringLiteral("latitudeSlider")));
    auto* orientation = qobject_cast<FloatSlider*>(d->control(QStringLiteral("orientationSlider")));
    longitude->setFloatValue(33);
    QPushButton* s = d->window()->findChild<QPushButton*>(QStringLiteral("presetSButton"));
    QCOMPARE(s->text(), QStringLiteral("S"));
    s->click();
    QCOMPARE(d->settings().longitudeSlider, 0.f);
    QCOMPARE(d->settings().latitudeSlider, -180.f);
    QCOMPARE(d->settings().orientationSlider, -90.f);
    QCOMPARE(longitude->floatValue(), 0.f);
    QCOMPARE(latitude->floatValue(), -180.f);
    QCOMPARE(orientation->floatValue(), -90.f);

    // A button with another title changes nothing but still marks the document.
    VoxelDocument* other = newDocument();
    QPushButton stranger(QStringLiteral("X"));
    other->model().settings().latitudeSlider = 12;
    other->panelBinding().presetAction(&stranger);
    QCOMPARE(other->settings().latitudeSlider, 12.f);
    QVERIFY(other->isEdited());
}

void TestVoxelDocument::editsStayInTheirOwnDocument()
{
    VoxelDocument* a = newDocument();
    VoxelDocument* b = newDocument();
    QVERIFY(!a->isEdited() && !b->isEdited());
    // The table b has on the GPU before anything happens, compared below with what it holds after
    // each of the two announcements.
    const QByteArray before = colourTexture(b->oglview());

    // Change b's 3D points behind its back, then let a's editor announce a
    // change: b neither rebuilds its table nor counts itself edited.
    (*b->transferFunction3DEditor()->points())[2].y = PointCoordinate(0);
    // The sender tells documents apart. If b listened to every editor, it would rebuild its table
    // from the point just altered, and the texture would differ from the one kept above. Without
    // that alteration a wrong rebuild would go unnoticed.
    NotificationCenter::defaultCenter().post(QStringLiteral("TransferFunctionChanged"),
                                             a->transferFunction3DEditor());
    QVERIFY(a->isEdited());
    QVERIFY(!b->isEdited());
    QCOMPARE(colourTexture(b->oglview()), before);

    // Its own editor's announcement does both.
    NotificationCenter::defaultCenter().post(QStringLiteral("TransferFunctionChanged"),
                                             b->transferFunction3DEditor());
    QVERIFY(b->isEdited());
    const QByteArray after = colourTexture(b->oglview());
    QVERIFY(after != before);
    // A different texture alone could still be a wrong one, so it is also compared with the table
    // built from b's points as they are now.
    const auto expected = ColourTable::build(b->transferFunction3DView());
    QCOMPARE(after, QByteArray(reinterpret_cast<const char*>(expected.data()), 1024));
}

void TestVoxelDocument::aPickedColourReachesOnlyTheEditedPoint()
{
    VoxelDocument* a = newDocument();
    VoxelDocument* b = newDocument();
    // Dereferenced into copies. Holding the pointers would compare each list with itself later and
    // could never fail.
    const auto a2D = *a->transferFunction2DEditor()->points();
    const auto b2D = *b->transferFunction2DEditor()->points();
    const auto b3D = *b->transferFunction3DEditor()->points();

    a->transferFunction3DEditor()->editPoint(); // point 0, as a right click there
    // The colour panel is shared by all editors of all documents. The colour has to go to the
    // point of the editor that opened it last, which here is a's 3D editor.
    HUDHack::shared()->setCurrentColor(QColor(255, 0, 0));
    // Components are stored from 0 to 1, so 255 becomes 1 and an opaque red is {1, 0, 0, 1}.
    QCOMPARE((*a->transferFunction3DEditor()->points())[0].color, (Rgba{1, 0, 0, 1}));
    QCOMPARE(*a->transferFunction2DEditor()->points(), a2D);
    QCOMPARE(*b->transferFunction2DEditor()->points(), b2D);
    QCOMPARE(*b->transferFunction3DEditor()->points(), b3D);
    QVERIFY(a->isEdited());
    QVERIFY(!b->isEdited());

    // The 2D editor opens the panel: from then on only its point changes.
    a->transferFunction2DEditor()->editPoint();
    HUDHack::shared()->setCurrentColor(QColor(0, 0, 255));
    QCOMPARE((*a->transferFunction2DEditor()->points())[0].color, (Rgba{0, 0, 1, 1}));
    // Still the red of the first choice: the blue reached the 2D point only, so the 3D editor has
    // let go of the panel.
    QCOMPARE((*a->transferFunction3DEditor()->points())[0].color, (Rgba{1, 0, 0, 1}));
    QVERIFY(!b->isEdited());
    // The panel belongs to the process and not to these documents, so it would otherwise stay open
    // into the next test.
    HUDHack::shared()->hide();
}

void TestVoxelDocument::saveAndReopenKeepsEverySetting()
{
    VoxelDocument* d = newDocument();
    int n = 0;
    for (const SettingDescriptor& s : settingsTable()) {
        // Counted for every entry, not just for sliders. It only serves to give neighbouring
        // sliders different values, so that two settings swapped in the file are noticed.
        ++n;
        if (s.kind == SettingDescriptor::Kind::Slider) {
            auto* slider = qobject_cast<FloatSlider*>(d->control(s.key()));
            // An awkward single-precision value inside the range.
            const float v = s.minimum + (s.maximum - s.minimum) * (0.1f + 0.0731f * float(n % 11));
            // One representable step further up gives a value that text with too few digits would
            // not bring back exactly.
            slider->setFloatValue(std::nextafter(v, s.maximum));
        }
    }
    qobject_cast<QComboBox*>(d->control(QStringLiteral("method3DPopUp")))->setCurrentIndex(4);
    qobject_cast<QComboBox*>(d->control(QStringLiteral("directionPopUp")))->setCurrentIndex(2);
    (*d->transferFunction3DEditor()->points())[1].x = PointCoordinate(77);
    // Settings and points are copied by value, because d may not be used any more once
    // closeDocument() has been called.
    const SettingsSet saved = d->settings();
    const auto points2D = *d->transferFunction2DEditor()->points();
    const auto points3D = *d->transferFunction3DEditor()->points();
    const QString path = dir_.filePath(QStringLiteral("round.quenfar"));
    QVERIFY(d->saveToPath(path));
    QVERIFY(!d->isEdited());
    // Closed so that opening the path below reads the file and does not merely bring up the
    // document that is already open.
    QVERIFY(controller_->closeDocument(d));

    VoxelDocument* reopened = open(path);
    QVERIFY(reopened);
    // Compared bit by bit first, as QCOMPARE on the floats alone would accept a small rounding
    // loss.
    for (const SettingDescriptor& s : settingsTable())
        QCOMPARE(bits(float(s.read(reopened->settings()))), bits(float(s.read(saved))));
    QCOMPARE(reopened->settings(), saved);
    QCOMPARE(*reopened->transferFunction2DEditor()->points(), points2D);
    QCOMPARE(*reopened->transferFunction3DEditor()->points(), points3D);
    // The controls show the record.
    QCOMPARE(
        qobject_cast<FloatSlider*>(reopened->control(QStringLiteral("zoom3DSlider")))->floatValue(),
        saved.zoom3DSlider);
    QVERIFY(!reopened->isEdited());
}

void TestVoxelDocument::revertShowsTheSavedDocument()
{
    VoxelDocument* d = newDocument();
    const QString path = dir_.filePath(QStringLiteral("revert.quenfar"));
    // There has to be a file to go back to, and saving also gives the document a clean starting
    // point.
    QVERIFY(d->saveToPath(path));
    const SettingsSet saved = d->settings();
    const QRect tall = d->settingsPanel()->geometry();
    auto* zoom = qobject_cast<FloatSlider*>(d->control(QStringLiteral("zoom3DSlider")));
    // A change of a 3D setting, so that reverting has more to undo than the mode.
    zoom->setFloatValue(90);
    // Back and forth while the panel is still moving, then to 2D: the
    // changes add up from where each one ends.
    auto* modus = qobject_cast<QComboBox*>(d->control(QStringLiteral("modusPopUp")));
    modus->setCurrentIndex(0);
    modus->setCurrentIndex(1);
    modus->setCurrentIndex(0);
    // Only the bottom edge is moved, by -47. If a switch measured from the half-finished height of
    // the one before it, the errors would add up and this rectangle would never be reached.
    QTRY_COMPARE(d->settingsPanel()->geometry(), tall.adjusted(0, 0, 0, -47));
    QVERIFY(d->view2d()->isVisible());
    QVERIFY(d->isEdited());

    // Reverting (even mid-animation) shows the saved 3D document again.
    modus->setCurrentIndex(1);
    QVERIFY(d->revertToSaved());
    QCOMPARE(d->settings(), saved);
    QCOMPARE(zoom->floatValue(), saved.zoom3DSlider);
    QVERIFY(d->view3d()->isVisible());
    QVERIFY(!d->view2d()->isVisible());
    QTRY_COMPARE(d->settingsPanel()->geometry(), tall);
    QVERIFY(!d->isEdited());
}

void TestVoxelDocument::badChosenVolumeKeepsThePreviousOne()
{
    VoxelDocument* d = newDocument();
    const VolumeStatistics shown = d->oglview()->viewState().statistics();
    QCOMPARE(shown.size_max, 277.f);

    const QString bad = dir_.filePath(QStringLiteral("broken.dat.bz2"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BZh91AY&SY not really");
    file.close();
    auto* popUp = qobject_cast<QComboBox*>(d->control(QStringLiteral("datasetPopUp")));
    // The file entry, answered with `path`.
    const auto pick = [popUp](const QString& path) {
        windowtest::DialogAnswerer answerer(path);
        popUp->setCurrentIndex(2);
        QCOMPARE(answerer.seen().size(), 1);
    };
    QStringList alerts;
    QStringList details;
    d->setVolumeAlert([&](const QString& message, const QString& detail) {
        alerts << message;
        details << detail;
    });

    pick(bad);
    // The same texts as ever; the detail names the file and says what is
    // wrong with it.
    QCOMPARE(alerts, QStringList{QStringLiteral("bzip2: BZ2_bzDecompress failed")});
    QCOMPARE(details, QStringList{QStringLiteral(
                          "“broken.dat.bz2”: it is damaged, or it is not a bzip2 file.")});
    QCOMPARE(d->oglview()->viewState().size_max, shown.size_max);
    QCOMPARE(d->oglview()->viewState().maxsum, shown.maxsum);
    QCOMPARE(d->settings().datasetPopUp, 0);
    QCOMPARE(qobject_cast<QComboBox*>(d->control(QStringLiteral("datasetPopUp")))->currentIndex(),
             0);

    // A file of the wrong length: the format error, same outcome.
    QFile plain(dir_.filePath(QStringLiteral("short.dat")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("abc");
    plain.close();
    pick(plain.fileName());
    QCOMPARE(alerts.size(), 2);
    QCOMPARE(alerts[1],
             QStringLiteral("Error: data doesn't seem to be in .dat or .dat.bz2 format"));
    QCOMPARE(details[1],
             QStringLiteral("“short.dat”: the file has 3 bytes, fewer than its 6-byte header."));

    // A header that promises more than the file holds: both lengths.
    const QByteArray promise = volumeBlock(64, 80, 48, {}) + QByteArray(491520 - 6, '\0');
    plain.setFileName(dir_.filePath(QStringLiteral("cut.dat")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write(promise);
    plain.close();
    pick(plain.fileName());
    QCOMPARE(details.size(), 3);
    QCOMPARE(details[2], QStringLiteral("“cut.dat”: header says 64 × 80 × 48, so 491526 bytes are "
                                        "expected; the file has 491520."));

    // A file that cannot be read at all.
    // A file that is gone by the time it is read (the dialog takes only
    // files that exist).
    d->openVolumeFile(dir_.filePath(QStringLiteral("absent.dat")));
    QCOMPARE(details.size(), 4);
    QCOMPARE(details[3], QStringLiteral("“absent.dat”: no such file."));
    QCOMPARE(d->oglview()->viewState().size_max, shown.size_max);
    QCOMPARE(d->settings().datasetPopUp, 0);
    QCOMPARE(d->transferFunction3DEditor()->histogram()->total(), 277ull * 277 * 164);
}

void TestVoxelDocument::histogramFollowsTheDocumentsVolume()
{
    VoxelDocument* d = newDocument();
    VoxelDocument* other = newDocument();
    const Volume* shown = d->oglview()->shownVolume();
    QVERIFY(shown);
    for (TransferFunctionView* editor :
         {d->transferFunction2DEditor(), d->transferFunction3DEditor()}) {
        QVERIFY(editor->histogram());
        QCOMPARE(*editor->histogram(), shown->histogram());
        QCOMPARE(editor->histogram()->total(), 277ull * 277 * 164);
    }

    // 4 × 2 × 1 voxels: 0 twice, 100, 4095, and 5000 (above the 12-bit
    // range, counted with 4095) three times.
    const QByteArray block = volumeBlock(4, 2, 1, {0, 0, 100, 4095, 5000, 5000, 5000, 7});
    const QString path = dir_.filePath(QStringLiteral("tiny.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(block);
    file.close();
    d->openVolumeFile(path);
    QCOMPARE(d->oglview()->viewState().size_max, 4.f);
    for (TransferFunctionView* editor :
         {d->transferFunction2DEditor(), d->transferFunction3DEditor()}) {
        const IntensityHistogram& h = *editor->histogram();
        QCOMPARE(h.total(), 8ull);
        QCOMPARE(h.count(0), 2ull);
        QCOMPARE(h.count(7), 1ull);
        QCOMPARE(h.count(100), 1ull);
        QCOMPARE(h.count(4095), 4ull);
    }
    // The other document's editors still show its own volume.
    QCOMPARE(other->transferFunction3DEditor()->histogram()->total(), 277ull * 277 * 164);
}

void TestVoxelDocument::draggingAPointChangesThePicture()
{
    VoxelDocument* d = newDocument();
    CocoaOpenGLView* view = d->oglview();
    const QImage before = view->grabFramebuffer();
    const QPoint centre(before.width() / 2, before.height() / 2);

    // Drag the 3D editor's last point (full opacity at the top right) down to
    // the bottom edge: the densest material becomes transparent.
    TransferFunctionView* editor = d->transferFunction3DEditor();
    // A reference, so it follows the point while it is dragged. Start and target are therefore
    // worked out before the first event is sent.
    const auto& last = editor->points()->back();
    const QPointF from(last.intX() - 1, last.intY() - 1); // inside its square
    const QPointF to(last.intX(), -5);                    // below the bottom edge
    editortest::press(*editor, from);
    editortest::drag(*editor, to);
    editortest::release(*editor, to);
    // The target lies 5 below the edge, and the point stops at 0: positions are held inside the
    // editor.
    QCOMPARE(editor->points()->back().intY(), 0);
    QVERIFY(d->isEdited());

    const QImage after = view->grabFramebuffer();
    int changed = 0;
    // Looks at every fourth pixel in both directions, one in sixteen, which is enough to see a
    // change. The same coordinates are read from both pictures, so the window must not be resized
    // between the two grabs.
    for (int y = 0; y < after.height(); y += 4)
        for (int x = 0; x < after.width(); x += 4)
            changed += before.pixel(x, y) != after.pixel(x, y);
    // More than 100 samples stand for roughly 1600 pixels, well beyond a few stray ones. The count
    // is printed on failure.
    QVERIFY2(changed > 100, qPrintable(QString::number(changed)));
    QVERIFY(before.pixel(centre) != after.pixel(centre) || changed > 1000);
}

namespace {

// A volume file of the given extents, every voxel 1000.
QString writeVolume(const QTemporaryDir& dir, const QString& name, quint16 x, quint16 y, quint16 z)
{
    return fixtures::writeFile(dir, name, uniformVolume(x, y, z, 1000));
}

} // namespace

void TestVoxelDocument::openVolumeAsksEveryTimeAndNamesTheFile()
{
    VoxelDocument* d = newDocument();
    auto* popUp = qobject_cast<QComboBox*>(d->control(QStringLiteral("datasetPopUp")));
    auto* label = d->window()->findChild<QLabel*>(QStringLiteral("volumeLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Stag beetle — 277 × 277 × 164"));

    // File > Open Volume… asks even while a built-in dataset is shown.
    auto* open = d->window()->findChild<QAction*>(QStringLiteral("openVolumeAction"));
    QVERIFY(open);
    QCOMPARE(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    {
        windowtest::DialogAnswerer answerer(writeVolume(dir_, QStringLiteral("tiny.dat"), 4, 2, 1));
        open->trigger();
        QCOMPARE(answerer.seen().size(), 1);
    }
    QCOMPARE(d->settings().datasetPopUp, 2);
    QCOMPARE(d->oglview()->viewState().size_max, 4.f);
    QCOMPARE(popUp->currentText(), QStringLiteral("tiny.dat"));
    QCOMPARE(label->text(), QStringLiteral("tiny.dat — 4 × 2 × 1"));
    QVERIFY(d->isEdited());

    // Choosing the file's entry again while it is the selected one asks
    // again, once.
    {
        windowtest::DialogAnswerer answerer(writeVolume(dir_, QStringLiteral("cube.dat"), 2, 2, 2));
        Q_EMIT popUp->activated(2);
        QCOMPARE(answerer.seen().size(), 1);
    }
    QCOMPARE(d->oglview()->viewState().size_max, 2.f);
    QCOMPARE(popUp->currentText(), QStringLiteral("cube.dat"));
    QCOMPARE(label->text(), QStringLiteral("cube.dat — 2 × 2 × 2"));

    // A cancelled Open Volume… leaves everything as it was.
    {
        windowtest::DialogAnswerer answerer{QString()};
        open->trigger();
        QCOMPARE(answerer.seen().size(), 1);
    }
    QCOMPARE(d->settings().datasetPopUp, 2);
    QCOMPARE(d->oglview()->viewState().size_max, 2.f);
    QCOMPARE(label->text(), QStringLiteral("cube.dat — 2 × 2 × 2"));

    // A built-in dataset again: the entry offers a file again.
    popUp->setCurrentIndex(1);
    QCOMPARE(popUp->itemText(2), QStringLiteral("Choose File…"));
    QCOMPARE(label->text(), QStringLiteral("Christmas tree — 192 × 192 × 256"));
    // The user picks the entry from another one: the choice changes the
    // index and activates it, and the file is asked for once.
    {
        windowtest::DialogAnswerer answerer(writeVolume(dir_, QStringLiteral("tiny.dat"), 4, 2, 1));
        popUp->setCurrentIndex(2);
        Q_EMIT popUp->activated(2);
        QCOMPARE(answerer.seen().size(), 1);
    }
    QCOMPARE(popUp->currentText(), QStringLiteral("tiny.dat"));
}

void TestVoxelDocument::resetViewReturnsTheModesZoomAndShifts()
{
    VoxelDocument* d = newDocument();
    const auto slider = [d](const char* name) {
        return qobject_cast<FloatSlider*>(d->control(QLatin1String(name)));
    };
    // Every slider is moved off its present value, so that each one reset is seen to change. The
    // latitude is included as one that Reset View has to leave alone.
    for (const char* name : {"zoom3DSlider", "offsetX3DSlider", "offsetY3DSlider", "zoom2DSlider",
                             "offsetX2DSlider", "offsetY2DSlider", "latitudeSlider"})
        slider(name)->setFloatValue(slider(name)->floatValue() + 0.75f);
    const SettingsSet changed = d->settings();
    auto* reset = d->window()->findChild<QAction*>(QStringLiteral("resetViewAction"));
    QVERIFY(reset);
    QCOMPARE(reset->shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));

    // 3D: the field of view and the shifts go back to their defaults; the
    // turn and everything of 2D stay.
    reset->trigger();
    const SettingsSet defaults = SettingsSet::defaults();
    QCOMPARE(d->settings().zoom3DSlider, defaults.zoom3DSlider);
    QCOMPARE(d->settings().offsetX3DSlider, defaults.offsetX3DSlider);
    QCOMPARE(d->settings().offsetY3DSlider, defaults.offsetY3DSlider);
    // Compared with the moved value and not the default, which shows that the turn was left as the
    // user set it.
    QCOMPARE(d->settings().latitudeSlider, changed.latitudeSlider);
    QCOMPARE(d->settings().zoom2DSlider, changed.zoom2DSlider);
    // The slider has to follow the record, or the next drag would start from the old zoom.
    QCOMPARE(slider("zoom3DSlider")->floatValue(), defaults.zoom3DSlider);

    // 2D: no shift, and the zoom at which the whole slice fits the view.
    qobject_cast<QComboBox*>(d->control(QStringLiteral("modusPopUp")))->setCurrentIndex(0);
    reset->trigger();
    // Worked out by a helper for the window as it is, because the fitting zoom depends on the size
    // of the view and is no fixed default.
    const float fit = windowtest::fittingZoom2D(d);
    QCOMPARE(d->settings().zoom2DSlider, fit);
    QCOMPARE(d->settings().offsetX2DSlider, 0.f);
    QCOMPARE(d->settings().offsetY2DSlider, 0.f);
    QCOMPARE(d->settings().zoom3DSlider, defaults.zoom3DSlider);
    QVERIFY(d->isEdited());
}

void TestVoxelDocument::stepsFieldShowsWholeStepsAndTakesTypedValues()
{
    VoxelDocument* d = newDocument();
    QLineEdit* field = d->stepsize3DTextField();
    auto* steps = qobject_cast<FloatSlider*>(d->control(QStringLiteral("steps3DSlider")));
    auto* length = qobject_cast<FloatSlider*>(d->control(QStringLiteral("stepsize3DSlider")));
    // Rays take whole steps: the field says how many.
    steps->setFloatValue(210.475f);
    // Cut off and not rounded, the same rule by which 40.7 shows as 40 in
    // stepSwitchSwapsItsSlider().
    QCOMPARE(field->text(), QStringLiteral("210"));
    QVERIFY(!field->isReadOnly());

    // A typed number sets the slider in use, through the slider.
    field->setText(QStringLiteral("333"));
    // setText() does not send editingFinished(), which normally follows Return or leaving the
    // field, so it is emitted by hand.
    Q_EMIT field->editingFinished();
    QCOMPARE(steps->floatValue(), 333.f);
    QCOMPARE(d->settings().steps3DSlider, 333.f);
    QCOMPARE(field->text(), QStringLiteral("333"));
    // Beyond the range it stops at the end; what is not a number is undone.
    field->setText(QStringLiteral("5000"));
    Q_EMIT field->editingFinished();
    // 5000 is taken as the nearest allowed value, the slider's maximum of 1000.
    QCOMPARE(d->settings().steps3DSlider, 1000.f);
    field->setText(QStringLiteral("many"));
    Q_EMIT field->editingFinished();
    QCOMPARE(d->settings().steps3DSlider, 1000.f);
    // The rejected text is replaced by the value in force, so the field does not go on showing
    // something that is not used.
    QCOMPARE(field->text(), QStringLiteral("1000"));

    // Steps of a fixed length: the field is the length.
    qobject_cast<QCheckBox*>(d->control(QStringLiteral("stepsize3DButton")))->setChecked(false);
    field->setText(QStringLiteral("0.75"));
    Q_EMIT field->editingFinished();
    QCOMPARE(length->floatValue(), 0.75f);
    QCOMPARE(field->text(), QStringLiteral("0.75"));
    // The number typed went to the length slider alone. The step count is kept for when the user
    // switches back.
    QCOMPARE(d->settings().steps3DSlider, 1000.f);
    QVERIFY(d->isEdited());
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestVoxelDocument>(argc, argv);
}
void TestVoxelDocument::aSavedDocumentReopensItsVolumeAfterItsFolderMoved()
{
    // A folder with a volume and a document that shows it.
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("study/volumes")));
    const QByteArray block = volumeBlock(2, 2, 1, {10, 20, 30, 40});
    QFile volume(dir_.filePath(QStringLiteral("study/volumes/four.dat")));
    QVERIFY(volume.open(QIODevice::WriteOnly));
    volume.write(block);
    volume.close();
    VoxelDocument* d = newDocument();
    d->openVolumeFile(volume.fileName());
    QCOMPARE(d->oglview()->viewState().size_max, 2.f);
    QVERIFY(d->saveToPath(dir_.filePath(QStringLiteral("study/look.quenfar"))));

    // Moved, folder and all: the document finds the volume beside it and
    // asks nothing (a question would come up as a modal dialog).
    QVERIFY(QDir(dir_.path()).rename(QStringLiteral("study"), QStringLiteral("moved")));
    VoxelDocument* reopened = nullptr;
    {
        windowtest::DialogAnswerer cancel{QString()};
        reopened = open(dir_.filePath(QStringLiteral("moved/look.quenfar")));
        QVERIFY(reopened);
        reopened->oglview()->grabFramebuffer();
        QCOMPARE(cancel.seen().size(), 0);
    }
    QCOMPARE(reopened->model().volume().path(),
             QDir::cleanPath(dir_.filePath(QStringLiteral("moved/volumes/four.dat"))));
    QCOMPARE(reopened->oglview()->viewState().size_max, 2.f);

    // Gone: the question names the missing file, and Cancel falls back as
    // a cancelled choice does.
    const QString moved = dir_.filePath(QStringLiteral("moved/volumes/four.dat"));
    QVERIFY(QFile::remove(moved));
    // A copy: the moved document itself is open already.
    QVERIFY(QFile::copy(dir_.filePath(QStringLiteral("moved/look.quenfar")),
                        dir_.filePath(QStringLiteral("moved/copy.quenfar"))));
    windowtest::DialogAnswerer cancel{QString()};
    VoxelDocument* again = open(dir_.filePath(QStringLiteral("moved/copy.quenfar")));
    QVERIFY(again);
    again->oglview()->grabFramebuffer();
    QCOMPARE(cancel.seen().size(), 1);
    // The stored absolute path, where the file was when the document was
    // saved.
    const QString title = cancel.seen()[0].title;
    QVERIFY2(title.contains(QStringLiteral("study/volumes/four.dat")) &&
                 title.contains(QStringLiteral("is missing")),
             qPrintable(title));
    QCOMPARE(again->settings().datasetPopUp, 1);
}

namespace {

// Drops local files on a window as the desktop does: the drag enters, then
// the files are dropped. True when both were taken.
bool dropFiles(QWidget* window, const QStringList& paths)
{
    // Lives on the stack, which is enough because sendEvent() returns only after the event has
    // been handled. Code that acts on the drop later must have copied the paths.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPointF at(window->width() / 2.0, window->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Both answers count: a window that takes the drag but refuses the drop, or the other way
    // round, gives false.
    return enter.isAccepted() && drop.isAccepted();
}

// Waits for a document the controller has opened and draws it once, as a volume given to a new
// document is loaded only at its first drawing. A null document ends the run.
VoxelDocument* shownDocument(Document* document)
{
    auto* d = static_cast<VoxelDocument*>(document);
    if (!d || !QTest::qWaitForWindowExposed(d->window()))
        qFatal("the document window was not exposed");
    d->oglview()->grabFramebuffer();
    return d;
}

} // namespace

void TestVoxelDocument::volumesFromTheDesktopOpenInADocument()
{
    controller_->setVolumePredicate(
        [](const QString& path) { return VolumeSource::isDatPath(path); });
    const QString tiny = writeVolume(dir_, QStringLiteral("tiny.dat"), 4, 2, 1);
    const QString cube = writeVolume(dir_, QStringLiteral("cube.dat"), 2, 2, 2);
    const windowtest::DialogAnswerer neverAsked{QString()};

    // Named on the command line: the untouched document the application
    // started with shows it, without a question.
    VoxelDocument* start = newDocument();
    QCOMPARE(controller_->openPath(tiny), start);
    QCOMPARE(start->model().volume().path(), tiny);
    QCOMPARE(start->oglview()->viewState().size_max, 4.f);
    QVERIFY(start->filePath().isEmpty());
    QVERIFY(start->isEdited());

    // The next one gets a new untitled document, loaded as its window
    // first draws.
    VoxelDocument* second = shownDocument(controller_->openPath(cube));
    QCOMPARE(controller_->documents().size(), std::size_t(2));
    QVERIFY(second != start);
    QCOMPARE(second->model().volume().path(), cube);
    QCOMPARE(second->oglview()->viewState().size_max, 2.f);
    QVERIFY(second->filePath().isEmpty());
    QVERIFY(second->displayName().startsWith(QLatin1String("Untitled ")));

    // Dropped on a window: into that window's document, and only that one.
    QVERIFY(dropFiles(second->window(), {tiny}));
    QTRY_COMPARE(second->model().volume().path(), tiny);
    QCOMPARE(start->model().volume().path(), tiny);
    QCOMPARE(controller_->documents().size(), std::size_t(2));

    // A document dropped opens as a document; a second volume in the same
    // drop gets a document of its own.
    QVERIFY(start->saveToPath(dir_.filePath(QStringLiteral("look.quenfar"))));
    QVERIFY(QFile::copy(dir_.filePath(QStringLiteral("look.quenfar")),
                        dir_.filePath(QStringLiteral("dropped.quenfar"))));
    QVERIFY(dropFiles(second->window(),
                      {dir_.filePath(QStringLiteral("dropped.quenfar")), cube, tiny}));
    QTRY_COMPARE(controller_->documents().size(), std::size_t(4));
    QCOMPARE(controller_->documents()[2]->filePath(),
             dir_.filePath(QStringLiteral("dropped.quenfar")));
    QTRY_COMPARE(second->model().volume().path(), cube);
    VoxelDocument* fourth = shownDocument(controller_->documents()[3].get());
    QCOMPARE(fourth->model().volume().path(), tiny);
    QCOMPARE(neverAsked.seen().size(), 0);

    // What is no local file is not taken.
    QMimeData text;
    text.setText(QStringLiteral("tiny.dat"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(second->window(), &enter);
    QVERIFY(!enter.isAccepted());
}

void TestVoxelDocument::aFileOfAnotherFormatKeepsItsMapping()
{
    // A NRRD file, read by the reader process as every such file is:
    // 4 × 2 × 2 voxels of 0…1000, twice as far apart along z.
    QByteArray nrrd("NRRD0004\ntype: uint16\ndimension: 3\nsizes: 4 2 2\nspacings: 1 1 2\n"
                    "encoding: raw\nendian: little\n\n");
    for (int plane = 0; plane < 2; ++plane)
        for (quint16 word : {0, 100, 200, 300, 400, 500, 600, 1000})
            nrrd.append(char(word & 0xff)).append(char(word >> 8));
    const QString scan = dir_.filePath(QStringLiteral("scan.nrrd"));
    QFile file(scan);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(nrrd), nrrd.size());
    file.close();

    VoxelDocument* d = newDocument();
    d->openVolumeFile(scan);
    // Read on a thread of its own.
    QVERIFY(d->volume().isReading());
    QTRY_VERIFY_WITH_TIMEOUT(!d->volume().isReading(), 20000);
    const std::optional<IntensityWindow> mapped = d->model().volume().window();
    QVERIFY(mapped);
    QCOMPARE(d->model().volume().path(), scan);
    auto* label = d->window()->findChild<QLabel*>(QStringLiteral("volumeLabel"));
    const QString shown = label->text();
    QVERIFY2(shown.startsWith(QStringLiteral("scan.nrrd — 4 × 2 × 2 — ")), qPrintable(shown));
    QCOMPARE(d->oglview()->shownVolume()->spacing()[2], 2.0f);

    // Saved and opened again: the file is read with the range the document
    // kept, and no one is asked.
    const QString saved = dir_.filePath(QStringLiteral("scan.quenfar"));
    QVERIFY(d->saveToPath(saved));
    DocumentModel stored;
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    QVERIFY(stored.readFromData(savedFile.readAll(), QStringLiteral("document"), nullptr));
    QCOMPARE(stored.storedVolumeMapping(), mapped);
    QVERIFY(controller_->closeDocument(d));
    const windowtest::DialogAnswerer neverAsked{QString()};
    VoxelDocument* reopened = open(saved);
    QVERIFY(reopened);
    reopened->oglview()->grabFramebuffer();
    QTRY_VERIFY_WITH_TIMEOUT(!reopened->volume().isReading(), 20000);
    QCOMPARE(reopened->model().volume(), VolumeChoice::file(scan, mapped));
    QCOMPARE(reopened->window()->findChild<QLabel*>(QStringLiteral("volumeLabel"))->text(), shown);
    QCOMPARE(neverAsked.seen().size(), 0);
}

#include "tst_voxel_document.moc"
