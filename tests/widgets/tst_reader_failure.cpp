#include "../ChildProcesses.h"
#include "DialogAnswerer.h"
#include "DocumentModel.h"
#include "DocumentWindowTestSupport.h"
#include "FloatSlider.h"
#include "ReaderProcess.h"
#include "VolumeSource.h"

#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUndoStack>
#include <unistd.h>

namespace {

// The reader's stand-in, which does what the file it is given says
// (tests/import/reader_stub.cpp).
const QString kStub = QStringLiteral(QUENFAR_BIN_DIR "/tst_reader_stub");

} // namespace

// What a file whose reader dies, or takes long, does to the application:
// nothing but an alert, or a wait the user may cancel; every window stays
// and works, and no document loses anything.
class TestReaderFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void aReaderThatAbortsIsAnAlert();
    void aLongReadLeavesTheWindowsWorkingAndCanBeCancelled();
    void closingEveryWindowDuringAReadEndsTheReader();
    void volumesFromTheDesktopEachGetTheirWindow();

private:
    QString stubFile(const QString& name, const QByteArray& mode);

    windowtest::SilentPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    QTemporaryDir dir_;
};

void TestReaderFailure::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(QFileInfo(kStub).isExecutable());
    ReaderProcess::setExecutable(kStub);
}

void TestReaderFailure::init()
{
    prompts_ = windowtest::SilentPrompts();
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestReaderFailure::cleanup()
{
    controller_.reset();
    DocumentPrompts::install(nullptr);
}

QString TestReaderFailure::stubFile(const QString& name, const QByteArray& mode)
{
    const QString path = dir_.filePath(name);
    windowtest::writeFile(path, mode);
    return path;
}

void TestReaderFailure::aReaderThatAbortsIsAnAlert()
{
    VoxelDocument* edited = windowtest::showNewDocument(*controller_);
    VoxelDocument* other = windowtest::showNewDocument(*controller_);
    edited->slider(&SettingsSet::latitudeSlider)->setFloatValue(30);
    QVERIFY(edited->isEdited());
    const int undoSteps = edited->undoStack()->count();
    QStringList alerts;
    edited->setVolumeAlert([&alerts](const QString& message, const QString& detail) {
        alerts << message + QStringLiteral(" | ") + detail;
    });
    const Volume* before = edited->oglview()->shownVolume();

    edited->openVolumeFile(stubFile(QStringLiteral("x.mrc"), "abort"));
    QTRY_VERIFY_WITH_TIMEOUT(!edited->volume().isReading(), 20000);
    QCOMPARE(alerts.size(), 1);
    QVERIFY2(alerts[0].startsWith(QStringLiteral("Error: “x.mrc” could not be read | “x.mrc”: "
                                                 "the reader stopped (abort)")),
             qPrintable(alerts[0]));
    // Every window is there, the document as it was: edited, its history,
    // its volume and the entry that shows it.
    QVERIFY(edited->window()->isVisible());
    QVERIFY(other->window()->isVisible());
    QCOMPARE(controller_->documents().size(), std::size_t(2));
    QVERIFY(edited->isEdited());
    QCOMPARE(edited->undoStack()->count(), undoSteps);
    QCOMPARE(edited->oglview()->shownVolume(), before);
    QCOMPARE(edited->settings().datasetPopUp, 0);
    QVERIFY(!other->isEdited());
    QTRY_COMPARE(childProcesses(), 0);

    // The alert itself, as the user sees it.
    edited->setVolumeAlert({});
    windowtest::DialogAnswerer answerer{QString()};
    other->openVolumeFile(stubFile(QStringLiteral("y.vtk"), "abort"));
    QTRY_VERIFY_WITH_TIMEOUT(!answerer.seen().isEmpty(), 20000);
    const windowtest::DialogAnswerer::Seen alert = answerer.seen()[0];
    QCOMPARE(alert.title, QStringLiteral("Quenfar"));
    QVERIFY2(alert.text.startsWith(QStringLiteral("Error: “y.vtk” could not be read | “y.vtk”: "
                                                  "the reader stopped (abort)")),
             qPrintable(alert.text));
    // The reading's dialog went before the alert came.
    QVERIFY(!alert.windows.contains(QStringLiteral("volumeReadProgress")));
    QTRY_VERIFY(!other->volume().isReading());
    QVERIFY(other->window()->isVisible());
}

void TestReaderFailure::aLongReadLeavesTheWindowsWorkingAndCanBeCancelled()
{
    VoxelDocument* reading = windowtest::showNewDocument(*controller_);
    VoxelDocument* other = windowtest::showNewDocument(*controller_);
    int alerts = 0;
    reading->setVolumeAlert([&alerts](const QString&, const QString&) { ++alerts; });
    const QString hang = stubFile(QStringLiteral("slow.nii.gz"), "sleep");

    reading->openVolumeFile(hang);
    // The call returns at once; the read goes on.
    QVERIFY(reading->volume().isReading());
    // Meanwhile the other window edits and saves.
    other->slider(&SettingsSet::longitudeSlider)->setFloatValue(45);
    QVERIFY(other->isEdited());
    const QString saved = dir_.filePath(QStringLiteral("other.quenfar"));
    QVERIFY(other->saveToPath(saved));
    QVERIFY(!other->isEdited());
    QVERIFY(QFileInfo(saved).size() > 0);
    // Saved meanwhile, the reading document names the volume it shows, not
    // the file still being read.
    const QString during = dir_.filePath(QStringLiteral("during.quenfar"));
    QVERIFY(reading->saveToPath(during));
    QFile file(during);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("<key>datasetPopUp</key>\n\t\t<integer>0</integer>"));
    QVERIFY(!bytes.contains("slow.nii.gz"));
    // The reading window shows the progress dialog, whose Cancel ends the
    // read.
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((progress = reading->window()->findChild<QProgressDialog*>(
                                  QStringLiteral("volumeReadProgress"))) &&
                                 progress->isVisible(),
                             5000);
    QVERIFY(progress->labelText().contains(QStringLiteral("slow.nii.gz")));
    QVERIFY(reading->volume().isReading());
    QPushButton* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    cancel->click();
    QTRY_VERIFY_WITH_TIMEOUT(!reading->volume().isReading(), 5000);
    QTRY_VERIFY(
        !reading->window()->findChild<QProgressDialog*>(QStringLiteral("volumeReadProgress")));
    // Cancelled: no alert, nothing changed, nothing edited.
    QCOMPARE(alerts, 0);
    QCOMPARE(reading->settings().datasetPopUp, 0);
    QVERIFY(!reading->isEdited());
    QCOMPARE(reading->filePath(), during);
    QTRY_COMPARE(childProcesses(), 0);
}

void TestReaderFailure::closingEveryWindowDuringAReadEndsTheReader()
{
    VoxelDocument* reading = windowtest::showNewDocument(*controller_);
    windowtest::showNewDocument(*controller_);
    reading->openVolumeFile(stubFile(QStringLiteral("stuck.dcm"), "sleep"));
    QVERIFY(reading->volume().isReading());
    QTRY_COMPARE(childProcesses(), 1);
    QVERIFY(controller_->closeAll());
    QVERIFY(controller_->documents().empty());
    QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), 0, 5000);
}

void TestReaderFailure::volumesFromTheDesktopEachGetTheirWindow()
{
    // As from the command line or a drop: the first volume takes the window
    // the application started with; the second, which comes while the
    // first is still being read, gets a window of its own.
    VoxelDocument* start = windowtest::showNewDocument(*controller_);
    controller_->setVolumePredicate([](const QString&) { return true; });
    const QString first = stubFile(QStringLiteral("first.nrrd"), "volume");
    const QString second = stubFile(QStringLiteral("second.nrrd"), "volume");
    QCOMPARE(controller_->openPath(first), start);
    QVERIFY(start->volume().isReading());
    QVERIFY(!start->isUntouched());
    Document* other = controller_->openPath(second);
    QVERIFY(other != start);
    QCOMPARE(controller_->documents().size(), std::size_t(2));
    QTRY_VERIFY_WITH_TIMEOUT(!start->volume().isReading(), 20000);
    QCOMPARE(start->model().volume().path(), first);
    // Shown, the volume is a change of the document's.
    QVERIFY(start->isEdited());
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestReaderFailure>(argc, argv);
}

#include "tst_reader_failure.moc"
