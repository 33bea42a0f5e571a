// The time points of a 4D volume in its document window: the control that
// appears for them, Ctrl+Page Down and Up, playing, and the time point a
// document keeps. The volume is nibabel's 4D fixture, read through the
// reader process.

#include "CocoaOpenGLView.h"
#include "DocumentController.h"
#include "DocumentModel.h"
#include "DocumentWindowTestSupport.h"
#include "ReaderProcess.h"
#include "TimeControl.h"
#include "Volume.h"
#include "VolumeChoice.h"
#include "VolumeSource.h"
#include "VoxelDocument.h"

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <cmath>
#include <memory>

namespace {

// 8 × 6 × 4 × 5 int16, mapped from −200 … 1200 over all time points; at
// time point t the column x = t + 1 holds 800 + 100 t, the rest about
// −200 + 100 t (tools/fixtures/make_4d.py).
const QString kFixture =
    QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/moving_mark_4d.nii.gz");

// The importer's linear mapping, with its scale formed first.
int markValue(int t)
{
    // The range −200 … 1200 maps to 0 … 4095, a scale of 2.925. Time point 0 gives 1000 × 2.925 +
    // 0.5, floored to 2925, and time point 4 gives 4095. At time point 1 the product is 3217.5, a
    // tie, so the order of the operations can decide the rounding.
    return int(std::floor((800.0 + 100 * t + 200.0) * (4095.0 / 1400.0) + 0.5));
}

// A document in `dir` that shows the fixture at time point `t`, or with no
// time point at all.
QString writeDocument(const QTemporaryDir& dir, std::optional<int> t)
{
    DocumentModel doc;
    doc.settings().datasetPopUp = VolumeSource::kFirstFileIndex;
    doc.settings().modusPopUp = 0; // 2D
    doc.setDocumentFolder(dir.path());
    VolumeChoice choice = VolumeChoice::file(kFixture);
    // The index goes in as given, so a row can ask for 9 although the count beside it is 5. With
    // nullopt the choice names the file alone.
    if (t)
        choice = choice.atTime(*t, 5);
    doc.setVolume(choice);
    DocumentError error;
    const std::optional<QByteArray> bytes = doc.dataOfType(QStringLiteral("document"), &error);
    // QVERIFY returns without a value and so cannot be used in a function that returns a QString.
    // qFatal ends the run instead.
    if (!bytes)
        qFatal("the fixture document was not written: %s", qPrintable(error.failureReason));
    return fixtures::writeFile(dir, QStringLiteral("time.quenfar"), *bytes);
}

} // namespace

// Tests reach the 4D file in two ways: showFixture() opens it in a new document, and open() reads
// a saved document that refers to it. Both return null on failure, so a test checks the pointer
// before using it.
class TestTimeControl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void aVolumeOfOneTimePointHasNoControl();
    void ctrlPageDownStepsTheTimePoint();
    void playingLoopsAndStopsWithTheWindow();
    void aDocumentKeepsItsTimePoint_data();
    void aDocumentKeepsItsTimePoint();

private:
    VoxelDocument* showFixture();
    VoxelDocument* open(const QString& path);

    windowtest::SilentPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    QTemporaryDir dir_;
};

void TestTimeControl::initTestCase()
{
    // Set once before the first test, since the volumes are read through this program.
    ReaderProcess::setExecutable(QStringLiteral(QUENFAR_BIN_DIR "/quenfar-reader"));
}

void TestTimeControl::init()
{
    // Fresh prompts for each test or data row, so nothing recorded by an earlier one carries over.
    // The installed pointer refers to the member, which outlives the controller.
    prompts_ = windowtest::SilentPrompts();
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestTimeControl::cleanup()
{
    // The controller goes first, while the prompts are still installed, so that a question asked
    // as its documents close still finds them. The pointer is taken out afterwards.
    controller_.reset();
    DocumentPrompts::install(nullptr);
}

VoxelDocument* TestTimeControl::showFixture()
{
    VoxelDocument* d = windowtest::showNewDocument(*controller_);
    qobject_cast<QComboBox*>(d->control(QStringLiteral("modusPopUp")))->setCurrentIndex(0);
    d->openVolumeFile(kFixture);
    // The volume arrives while the event loop runs, so the path is polled for up to 30 seconds.
    // Returning before that would leave the caller looking at the new document's first volume.
    if (!QTest::qWaitFor([d] { return d->model().volume().path() == kFixture; }, 30000))
        return nullptr;
    return d;
}

VoxelDocument* TestTimeControl::open(const QString& path)
{
    // The cast holds because the factory given to the controller in init() makes VoxelDocument
    // objects.
    auto* d = static_cast<VoxelDocument*>(controller_->openDocumentAtPath(path));
    if (!d)
        return nullptr;
    d->oglview()->setInteractiveQuality(false);
    d->window()->resize(480, 360);
    // The document counts as open once its window is exposed and its volume reports five time
    // points.
    if (!QTest::qWaitForWindowExposed(d->window()) ||
        !QTest::qWaitFor([d] { return d->model().volume().timePoints() == 5; }, 30000))
        return nullptr;
    return d;
}

void TestTimeControl::aVolumeOfOneTimePointHasNoControl()
{
    VoxelDocument* d = windowtest::showNewDocument(*controller_);
    QVERIFY(d->oglview()->shownVolume());
    QVERIFY(d->timeControl()->isHidden());
    const QImage before = d->oglview()->renderImage(QSize(96, 72));
    // The key must do nothing here: the index stays 0 and the picture is equal to the one taken
    // before.
    QTest::keyClick(d->window(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(d->model().volume().timePoint(), 0);
    QCOMPARE(d->oglview()->renderImage(QSize(96, 72)), before);
}

void TestTimeControl::ctrlPageDownStepsTheTimePoint()
{
    VoxelDocument* d = showFixture();
    QVERIFY(d);
    TimeControl* control = d->timeControl();
    QVERIFY(control->isVisible());
    QCOMPARE(control->timePoints(), 5);
    // The mark stands at x = t + 1, so at time point 0 it is read at x = 1.
    QCOMPARE(d->oglview()->shownVolume()->value(1, 0, 0), markValue(0));
    const QImage first = d->oglview()->renderImage(QSize(96, 72));
    const int steps = d->undoStack()->count();
    d->window()->activateWindow();
    // Keyboard shortcuts need an active window, so the key clicks wait for it.
    QVERIFY(QTest::qWaitForWindowActive(d->window(), 10000));

    QTest::keyClick(d->oglview(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(d->model().volume().timePoint(), 1);
    QCOMPARE(control->timePoint(), 1);
    // The mark moved one voxel along x, in time point 1's brightness.
    const Volume* shown = d->oglview()->shownVolume();
    QCOMPARE(shown->value(2, 0, 0), markValue(1));
    // Column 1 is background again: about −100 at time point 1, which maps to roughly 293, against
    // the mark's 2925.
    QVERIFY(shown->value(1, 0, 0) < markValue(0));
    const QImage second = d->oglview()->renderImage(QSize(96, 72));
    QVERIFY(second != first);
    // Edited, without an undo step.
    QVERIFY(d->isEdited());
    QCOMPARE(d->undoStack()->count(), steps);

    // Back, and then from the first time point round to the last.
    QTest::keyClick(d->oglview(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(d->model().volume().timePoint(), 0);
    QCOMPARE(d->oglview()->renderImage(QSize(96, 72)), first);
    QTest::keyClick(d->oglview(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(d->model().volume().timePoint(), 4);
    // At time point 4 the mark is at x = 5 and holds 1200, the top of the range, hence 4095.
    QCOMPARE(d->oglview()->shownVolume()->value(5, 0, 0), 4095);
}

void TestTimeControl::playingLoopsAndStopsWithTheWindow()
{
    VoxelDocument* d = showFixture();
    QVERIFY(d);
    TimeControl* control = d->timeControl();
    control->setFramesPerSecond(30);
    QList<int> seen;
    // Connected before playing starts, so the first step is caught. Time point 0 is already
    // showing, and the list therefore begins with 1.
    connect(&d->volume(), &DocumentVolume::timePointShown, this, [&seen](int t) { seen << t; });
    control->setPlaying(true);
    QVERIFY(control->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 6, 10000);
    // More steps may arrive before the wait ends, so just the first six are compared. They run to
    // the last time point and wrap to 0.
    QCOMPARE(seen.mid(0, 6), (QList<int>{1, 2, 3, 4, 0, 1}));
    d->window()->close();
    QVERIFY(!control->isPlaying());
}

void TestTimeControl::aDocumentKeepsItsTimePoint_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    // The column is an int, so −1 stands for a document without a time point. The test turns it
    // into nullopt.
    QTest::newRow("none stored") << -1 << 0;
    QTest::newRow("time point 3") << 3 << 3;
    // An index past the end shows the last time point, 4.
    QTest::newRow("beyond the file's") << 9 << 4;
}

void TestTimeControl::aDocumentKeepsItsTimePoint()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    VoxelDocument* d = open(writeDocument(dir_, stored < 0 ? std::nullopt : std::optional(stored)));
    QVERIFY(d);
    QCOMPARE(d->model().volume().timePoint(), shown);
    QCOMPARE(d->timeControl()->timePoint(), shown);
    QCOMPARE(d->oglview()->shownVolume()->value(shown + 1, 0, 0), markValue(shown));
    const QString label = d->window()->findChild<QLabel*>(QStringLiteral("volumeLabel"))->text();
    // The label mentions the request when it could not be met, which among these rows is 9.
    QCOMPARE(label.contains(QStringLiteral("asked for")), stored > 4);
    // Saved again, the time point shown.
    DocumentError error;
    const std::optional<QByteArray> bytes = d->dataOfType(QStringLiteral("document"), &error);
    QVERIFY(bytes);
    // The saved number is the one shown, not the one read: the row with 9 writes 4, and the row
    // with none writes 0.
    const QRegularExpression key(
        QStringLiteral("<key>volumeTimePoint</key>\\s*<integer>%1</integer>").arg(shown));
    QVERIFY2(key.match(QString::fromUtf8(*bytes)).hasMatch(), bytes->constData());
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestTimeControl>(argc, argv);
}

#include "tst_time_control.moc"
