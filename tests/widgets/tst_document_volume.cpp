// How a document window comes to show a volume when the one it is given does
// not load: a built-in dataset that does not is fatal; a file, with nothing
// on screen yet, is reported and the second built-in dataset is shown, as
// after a cancelled question. The built-in datasets are the test's own,
// small ones in a temporary folder.

#include "Bzip2.h"
#include "CocoaOpenGLView.h"
#include "DialogAnswerer.h"
#include "DocumentController.h"
#include "DocumentModel.h"
#include "DocumentWindowTestSupport.h"
#include "FatalError.h"
#include "ResourceLocator.h"
#include "Volume.h"
#include "VolumeChoice.h"
#include "VolumeFormatError.h"
#include "VolumeSource.h"
#include "VoxelDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kFormatError = QString::fromLatin1(VolumeFormatError::kMessage);
const QString kInflationError = QStringLiteral("bzip2: BZ2_bzDecompress failed");

// What the fatal reporter throws while a FatalTrap lives: not a
// std::exception, so that no catch of ours swallows it.
struct FatalRaised {
    QString message;
};

class FatalTrap {
public:
    FatalTrap() : previous_(FatalError::setHandler([](const QString& m) { throw FatalRaised{m}; }))
    {
    }
    ~FatalTrap() { FatalError::setHandler(previous_); }
    FatalTrap(const FatalTrap&) = delete;
    FatalTrap& operator=(const FatalTrap&) = delete;

private:
    FatalError::Handler previous_;
};

// A folder standing in for the application's datasets.
struct BuiltIns {
    QTemporaryDir dir;

    void put(int index, const QByteArray& fileBytes)
    {
        fixtures::writeFile(
            dir, VolumeSource::builtInName(index) + QLatin1Char('.') + VolumeSource::builtInType(),
            fileBytes);
    }
    ResourceLocator locator() const { return ResourceLocator({dir.path()}); }
};

// A document in `dir` that shows the file `volume`, which need not exist.
QString writeDocument(const QTemporaryDir& dir, const QString& volume)
{
    DocumentModel doc;
    doc.settings().datasetPopUp = VolumeSource::kFirstFileIndex;
    doc.setDocumentFolder(dir.path());
    doc.setVolume(VolumeChoice::file(volume));
    DocumentError error;
    const std::optional<QByteArray> bytes = doc.dataOfType(QStringLiteral("document"), &error);
    if (!bytes)
        qFatal("the fixture document was not written: %s", qPrintable(error.failureReason));
    return fixtures::writeFile(dir, QStringLiteral("look.quenfar"), *bytes);
}

QComboBox* datasetPopUp(VoxelDocument* d)
{
    return qobject_cast<QComboBox*>(d->control(QStringLiteral("datasetPopUp")));
}

} // namespace

class TestDocumentVolume : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aBuiltInThatDoesNotLoadIsFatal_data();
    void aBuiltInThatDoesNotLoadIsFatal();
    void aFallBackThatDoesNotLoadIsFatal();
    void withNothingShownTheSecondBuiltInIsShown_data();
    void withNothingShownTheSecondBuiltInIsShown();

private:
    VoxelDocument* open(const QString& path);

    windowtest::SilentPrompts prompts_;
    std::unique_ptr<BuiltIns> builtIns_;
    std::unique_ptr<QTemporaryDir> files_;
    QStringList alerts_;
    QStringList details_;
    std::unique_ptr<DocumentController> controller_;
};

void TestDocumentVolume::init()
{
    prompts_ = windowtest::SilentPrompts();
    DocumentPrompts::install(&prompts_);
    builtIns_ = std::make_unique<BuiltIns>();
    files_ = std::make_unique<QTemporaryDir>();
    alerts_.clear();
    details_.clear();
    // Set before the window is made, which loads the first volume.
    controller_ = std::make_unique<DocumentController>([this] {
        auto d = std::make_unique<VoxelDocument>();
        d->volume().setResourceLocator(builtIns_->locator());
        d->setVolumeAlert([this](const QString& message, const QString& detail) {
            alerts_ << message;
            details_ << detail;
        });
        return d;
    });
}

void TestDocumentVolume::cleanup()
{
    controller_.reset();
    DocumentPrompts::install(nullptr);
}

VoxelDocument* TestDocumentVolume::open(const QString& path)
{
    auto* d = static_cast<VoxelDocument*>(controller_->openDocumentAtPath(path));
    if (!d)
        return nullptr;
    d->oglview()->setInteractiveQuality(false);
    d->window()->resize(320, 240);
    if (!QTest::qWaitForWindowExposed(d->window()))
        qFatal("the document window was not exposed");
    return d;
}

void TestDocumentVolume::aBuiltInThatDoesNotLoadIsFatal_data()
{
    QTest::addColumn<QByteArray>("resource"); // empty: missing
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << kFormatError;
    QTest::newRow("not a bzip2 stream") << QByteArray("BZh9 but no stream") << kInflationError;
    QTest::newRow("inflates to a non-volume") << bzip2(QByteArray(100, '\7')) << kFormatError;
}

void TestDocumentVolume::aBuiltInThatDoesNotLoadIsFatal()
{
    QFETCH(QByteArray, resource);
    QFETCH(QString, message);
    if (!resource.isEmpty())
        builtIns_->put(0, resource);
    const QString shownFile =
        fixtures::writeFile(*files_, QStringLiteral("shown.dat"), uniformVolume(5, 3, 2, 900));
    VoxelDocument* d = open(writeDocument(*files_, shownFile));
    QVERIFY(d);
    QTRY_VERIFY_WITH_TIMEOUT(d->oglview()->shownVolume(), 10000);
    QCOMPARE(d->model().volume().path(), shownFile);

    // The first entry, chosen as the pop-up's handler is called for it.
    d->volume().selectDatasetSilently(0);
    QString fatal;
    {
        const FatalTrap trap;
        try {
            d->dataSettingsChanged(datasetPopUp(d));
        } catch (const FatalRaised& raised) {
            fatal = raised.message;
        }
    }
    QCOMPARE(fatal, message);
    // Fatal, not the alert of a file the user picked.
    QVERIFY(alerts_.isEmpty());
    // Nothing of the load stays up on the way out: no busy cursor, no
    // dialog, the file still on screen.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(d->model().volume().path(), shownFile);
    QCOMPARE(d->oglview()->shownVolume()->x(), 5);
    QVERIFY(controller_->closeDocument(d));
    QVERIFY(controller_->documents().empty());
}

void TestDocumentVolume::aFallBackThatDoesNotLoadIsFatal()
{
    // The second built-in dataset is missing, and the file the document
    // shows is no volume: the file is reported, then the fall-back is fatal
    // while the window is still being made.
    const QString volume =
        fixtures::writeFile(*files_, QStringLiteral("stored.dat"), QByteArray("garbage"));
    const QString document = writeDocument(*files_, volume);
    QString fatal;
    {
        const FatalTrap trap;
        try {
            controller_->openDocumentAtPath(document);
        } catch (const FatalRaised& raised) {
            fatal = raised.message;
        }
    }
    QCOMPARE(fatal, kFormatError);
    QCOMPARE(alerts_, QStringList{kFormatError});
    QCOMPARE(details_.size(), 1);
    QVERIFY2(details_[0].startsWith(QStringLiteral("“stored.dat”")), qPrintable(details_[0]));
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!QApplication::activeModalWidget());
    // The half-made document goes as any other.
    QCOMPARE(controller_->documents().size(), std::size_t(1));
    QVERIFY(controller_->closeDocument(controller_->documents().front().get()));
    QVERIFY(controller_->documents().empty());
}

void TestDocumentVolume::withNothingShownTheSecondBuiltInIsShown_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: missing
    QTest::addColumn<QStringList>("alerts");
    QTest::addColumn<int>("questions");
    // Reported, then on as a cancel would.
    QTest::newRow("a file that is no volume")
        << QByteArray("garbage") << QStringList{kFormatError} << 0;
    QTest::newRow("a missing file, the question cancelled") << QByteArray() << QStringList{} << 1;
}

void TestDocumentVolume::withNothingShownTheSecondBuiltInIsShown()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, alerts);
    QFETCH(int, questions);
    builtIns_->put(1, bzip2(uniformVolume(6, 5, 4, 3000)));
    const QString volume = files_->filePath(QStringLiteral("stored.dat"));
    if (!file.isEmpty())
        fixtures::writeFile(volume, file);
    // Every question is cancelled; one not awaited fails the test.
    const windowtest::DialogAnswerer cancel{QString()};
    VoxelDocument* d = open(writeDocument(*files_, volume));
    QVERIFY(d);
    const CocoaOpenGLView* view = d->oglview();
    QTRY_VERIFY_WITH_TIMEOUT(view->shownVolume() && d->model().volume().isBuiltIn(), 10000);

    QCOMPARE(cancel.seen().size(), questions);
    if (questions > 0) {
        QVERIFY2(cancel.seen()[0].title.contains(volume), qPrintable(cancel.seen()[0].title));
        QVERIFY(cancel.seen()[0].parentShown);
    }
    QCOMPARE(alerts_, alerts);
    for (const QString& detail : details_)
        QVERIFY2(detail.startsWith(QStringLiteral("“stored.dat”")), qPrintable(detail));
    QCOMPARE(d->model().volume().builtInIndex(), VolumeSource::kCancelFallbackIndex);
    QCOMPARE(d->settings().datasetPopUp, VolumeSource::kCancelFallbackIndex);
    QCOMPARE(datasetPopUp(d)->currentIndex(), VolumeSource::kCancelFallbackIndex);
    QCOMPARE(view->shownVolume()->x(), 6);
    QCOMPARE(view->shownVolume()->y(), 5);
    QCOMPARE(view->shownVolume()->z(), 4);
    QCOMPARE(view->viewState().size_max, 6.f);
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestDocumentVolume>(argc, argv);
}

#include "tst_document_volume.moc"
