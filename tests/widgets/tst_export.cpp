// File > Export Image… and Export Colour Table… of a document window: what
// they write, that the image is the command line's for the same document
// and size, and that failures say so and leave files alone.

#include "../FullDisk.h"
#include "CocoaOpenGLView.h"
#include "ColourTable.h"
#include "DocumentController.h"
#include "DocumentPrompts.h"
#include "DocumentWindowTestSupport.h"
#include "ExportPrompts.h"
#include "FloatSlider.h"
#include "GLDriverResidency.h"
#include "PatientSpace.h"
#include "SettingsSet.h"
#include "VoxelDocument.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers the export questions as a test sets them; remembers what it was
// offered.
class ScriptedExport : public ExportPrompts {
public:
    // Records the offer before giving the preset answer, so a test can check what was proposed
    // even when the answer is a cancel. It returns at once without opening a dialog, so an export
    // called from a test runs straight through.
    std::optional<ImageRequest> chooseImageExport(QWidget*, QSize viewSize,
                                                  const QString& suggested) override
    {
        offeredSize = viewSize;
        offeredPath = suggested;
        return image;
    }
    std::optional<QString> chooseColourTableExport(QWidget*, const QString& suggested) override
    {
        offeredPath = suggested;
        return table;
    }
    // The answer must be set before the export is started. An empty optional stands for a
    // cancelled question, which is also the state after each init().
    std::optional<ImageRequest> image;
    std::optional<QString> table;
    QSize offeredSize;
    // Written by both questions, so it holds the offer of whichever was asked last; offeredSize
    // belongs to the image question alone.
    QString offeredPath;
};

// A file that can't be opened reads as empty, the same as an empty file. Callers therefore compare
// against content that is not empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test function, and each data row of one, runs between init() and cleanup() on this one
// object. A test puts its answer into export_, starts an export on a fresh document, then checks
// the file written, the offer recorded in export_ and the messages collected in prompts_.
class TestExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void imageEqualsTheCommandLine_data();
    void imageEqualsTheCommandLine();
    void imageProposesTheViewSize();
    void colourTableIsTheCurrentModes();
    void failuresAreReportedAndLeaveFilesAlone_data();
    void failuresAreReportedAndLeaveFilesAlone();
    void aFullDiskIsReportedAndLeavesTheOldFile_data();
    void aFullDiskIsReportedAndLeavesTheOldFile();
    void overlaysAreExportedInPatientSpaceOnly();

private:
    VoxelDocument* newDocument();

    windowtest::SilentPrompts prompts_;
    ScriptedExport export_;
    std::unique_ptr<DocumentController> controller_;
    // Lives as long as the test object, not one test, so files stay from row to row. The second
    // row of imageEqualsTheCommandLine writes over the first row's view.quenfar, app.png and
    // cli.png.
    QTemporaryDir dir_;
};

void TestExport::init()
{
    // Fresh objects drop the errors and answers left by the test before. The installed pointers
    // refer to these members, so the members are assigned to and never replaced by others.
    prompts_ = windowtest::SilentPrompts();
    export_ = ScriptedExport();
    DocumentPrompts::install(&prompts_);
    ExportPrompts::install(&export_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestExport::cleanup()
{
    // The documents go first, while the prompts are still installed, so a question or error raised
    // on closing still reaches the test's own objects.
    controller_.reset();
    ExportPrompts::install(nullptr);
    DocumentPrompts::install(nullptr);
}

VoxelDocument* TestExport::newDocument()
{
    return windowtest::showNewDocument(*controller_);
}

void TestExport::imageEqualsTheCommandLine_data()
{
    QTest::addColumn<int>("modus");
    QTest::newRow("3D") << 1;
    QTest::newRow("2D") << 0;
}

void TestExport::imageEqualsTheCommandLine()
{
    QFETCH(int, modus);
    VoxelDocument* d = newDocument();
    // The values are the pop-up's indexes: 1 is 3D and 0 is 2D. The changes go through the
    // window's controls and must come before the save, because the command line sees only what is
    // in the file.
    qobject_cast<QComboBox*>(d->control(QStringLiteral("modusPopUp")))->setCurrentIndex(modus);
    qobject_cast<FloatSlider*>(d->control(QStringLiteral("longitudeSlider")))->setFloatValue(35);
    qobject_cast<FloatSlider*>(d->control(QStringLiteral("offsetX2DSlider")))->setFloatValue(0.1f);
    const QString document = dir_.filePath(QStringLiteral("view.quenfar"));
    // Saving also leaves the document unedited, so the isEdited() check further down shows that
    // exporting does not mark it as changed.
    QVERIFY(d->saveToPath(document));

    // Must agree with the 240x170 passed to the command line as text below, or the two images
    // can't match.
    const QSize size(240, 170); // not the view's size
    export_.image = ExportPrompts::ImageRequest{dir_.filePath(QStringLiteral("app.png")), size};
    QAction* action = windowtest::menuAction(d, QStringLiteral("Export Image…"));
    QVERIFY(action);
    action->trigger();
    QCOMPARE(prompts_.errors, QStringList());
    // The proposal is the saved document's path with its ending replaced: view.quenfar gives
    // view.png in the same folder. The scripted answer is app.png, so the offer can't be mistaken
    // for the answer.
    QCOMPARE(export_.offeredPath, dir_.filePath(QStringLiteral("view.png")));
    QVERIFY(!d->isEdited());

    const QString cliImage = dir_.filePath(QStringLiteral("cli.png"));
    QProcess cli;
    cli.start(QStringLiteral(QUENFAR_BIN_DIR "/quenfar-cli"),
              {QStringLiteral("render"), document, QStringLiteral("--size"),
               QStringLiteral("240x170"), QStringLiteral("--out"), cliImage});
    // False when the program could not be started as well as after two minutes, so the exit code
    // below is read only from a run that ended.
    QVERIFY(cli.waitForFinished(120000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());

    const QImage exported(dir_.filePath(QStringLiteral("app.png")));
    QCOMPARE(exported.size(), size);
    // Guards the comparison below: two renderings that are both black would be equal too.
    QVERIFY(qGray(exported.pixel(size.width() / 2, size.height() / 2)) > 0);
    // QImage compares unequal when formats differ in depth or kind, so both are brought to RGB32
    // first. This leaves alpha out of the comparison.
    QCOMPARE(exported.convertToFormat(QImage::Format_RGB32),
             QImage(cliImage).convertToFormat(QImage::Format_RGB32));
}

void TestExport::imageProposesTheViewSize()
{
    VoxelDocument* d = newDocument();
    CocoaOpenGLView* view = d->oglview();
    // In device pixels, not widget units: a 400 by 300 view at a ratio of 2 is proposed as 800 by
    // 600. grabFramebuffer() below has that size as well.
    const QSize viewSize = view->size() * view->devicePixelRatio();
    export_.image =
        ExportPrompts::ImageRequest{dir_.filePath(QStringLiteral("window.png")), viewSize};
    d->exportImage();
    QCOMPARE(export_.offeredSize, viewSize);
    // A document never saved has no folder to propose, so the offer is a bare file name.
    QCOMPARE(export_.offeredPath, d->displayName() + QStringLiteral(".png"));
    const QImage exported(dir_.filePath(QStringLiteral("window.png")));
    QCOMPARE(exported.convertToFormat(QImage::Format_RGB32),
             view->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
}

void TestExport::colourTableIsTheCurrentModes()
{
    VoxelDocument* d = newDocument();
    auto* modus = qobject_cast<QComboBox*>(d->control(QStringLiteral("modusPopUp")));
    QVERIFY(windowtest::menuAction(d, QStringLiteral("Export Colour Table…")));
    for (int mode : {1, 0}) {
        modus->setCurrentIndex(mode);
        const QString path = dir_.filePath(QStringLiteral("table%1.csv").arg(mode));
        export_.table = path;
        d->exportColourTable();
        // Splitting gives the header, 256 entries and one empty piece after the last line break: 1
        // + 256 + 1 = 258.
        const QList<QByteArray> lines = readAll(path).split('\n');
        // 256 entries after the header, and the final line break.
        QCOMPARE(lines.size(), 258);
        QCOMPARE(lines.first(), QByteArray("r,g,b,a"));
        QCOMPARE(lines.last(), QByteArray());
        const ColourTable::Bytes expected = ColourTable::build(
            mode == 0 ? d->transferFunction2DView() : d->transferFunction3DView());
        for (int i = 0; i < ColourTable::kEntries; ++i) {
            const QList<QByteArray> fields = lines[i + 1].split(',');
            QCOMPARE(fields.size(), 4);
            for (int c = 0; c < 4; ++c)
                QCOMPARE(fields[c].toInt(), int(expected[std::size_t(4 * i + c)]));
        }
    }
    // The 3D table fades in from transparent; the 2D one is opaque-free too,
    // but the two differ, so each file came from its own mode's editor.
    QVERIFY(readAll(dir_.filePath(QStringLiteral("table1.csv"))) !=
            readAll(dir_.filePath(QStringLiteral("table0.csv"))));
    QCOMPARE(prompts_.errors, QStringList());
}

void TestExport::failuresAreReportedAndLeaveFilesAlone_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fails");
    QTest::newRow("image into a missing folder")
        << true << "missing/x.png" << QSize(40, 30) << true;
    // Here and in the next row only the width is out of range; the height of 30 is the one that
    // the first row uses too.
    QTest::newRow("image of no width") << true << "good.png" << QSize(0, 30) << true;
    QTest::newRow("image too large") << true << "good.png" << QSize(16385, 30) << true;
    QTest::newRow("table into a missing folder") << false << "missing/x.csv" << QSize() << true;
    QTest::newRow("table over a folder") << false << "folder" << QSize() << true;
}

void TestExport::failuresAreReportedAndLeaveFilesAlone()
{
    QFETCH(bool, image);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, fails);
    VoxelDocument* d = newDocument();
    // A folder for this row alone, so that no file of another row can be taken for something this
    // export wrote or left.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString path = dir.filePath(name);
    const QByteArray good("a good file");
    if (!name.startsWith(QLatin1String("missing")) && name != QLatin1String("folder")) {
        // Goes out of scope at the end of the block, which closes it and puts the bytes on disk
        // before the export runs.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(good);
    }
    if (image) {
        export_.image = ExportPrompts::ImageRequest{path, size};
        d->exportImage();
    } else {
        export_.table = path;
        d->exportColourTable();
    }
    QCOMPARE(prompts_.errors.size(), fails ? 1 : 0);
    if (name == QLatin1String("good.png"))
        QCOMPARE(readAll(path), good);
    else if (name.startsWith(QLatin1String("missing")))
        QVERIFY(!QFile::exists(path));
    QVERIFY(!d->isEdited());

    // Cancelling either question writes nothing and says nothing.
    export_.image.reset();
    // With both answers empty the questions count as cancelled. The error count must then stay at
    // the one from the failure above.
    export_.table.reset();
    d->exportImage();
    d->exportColourTable();
    QCOMPARE(prompts_.errors.size(), fails ? 1 : 0);
}

void TestExport::aFullDiskIsReportedAndLeavesTheOldFile_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // Both files are small enough to sit in Qt's write buffer.
    QTest::newRow("image") << true << "old.png"
                           << "The image could not be exported.";
    QTest::newRow("table") << false << "old.csv"
                           << "The colour table could not be exported.";
}

void TestExport::aFullDiskIsReportedAndLeavesTheOldFile()
{
    QFETCH(bool, image);
    QFETCH(QString, name);
    QFETCH(QString, description);
    VoxelDocument* d = newDocument();
    const FullDisk disk;
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    const QByteArray old("the old file");
    // The old file has to be written before fill(), while there is still room for it.
    const QString path = disk.put(name, old);
    QVERIFY(!path.isEmpty());
    QVERIFY(disk.fill());
    if (image) {
        // An image this small may be buffered whole, so the lack of space can show as late as the
        // flush. The export has to check that step too, not only its writes.
        export_.image = ExportPrompts::ImageRequest{path, QSize(40, 30)};
        d->exportImage();
    } else {
        export_.table = path;
        d->exportColourTable();
    }
    QCOMPARE(prompts_.errors,
             QStringList{description + QStringLiteral(" | No space left on device")});
    QCOMPARE(readAll(path), old);
    // Only the filler and the old file remain, so a temporary file left behind by the failed
    // export would be caught here.
    QCOMPARE(disk.entries(), (QStringList{QString::fromLatin1(FullDisk::kFiller), name}));
}

void TestExport::overlaysAreExportedInPatientSpaceOnly()
{
    // The export against the same frame without the overlay: the box
    // around the pixels the letters or the marker changed.
    const auto overlayBox = [this](VoxelDocument* d, const QString& name) {
        const QSize size(240, 180);
        export_.image = ExportPrompts::ImageRequest{dir_.filePath(name), size};
        d->exportImage();
        const QImage exported = QImage(dir_.filePath(name)).convertToFormat(QImage::Format_RGB32);
        const QImage frame = d->oglview()->renderImage(size).convertToFormat(QImage::Format_RGB32);
        // Starts as a null rectangle and grows by each differing pixel: differences at (3, 4) and
        // (10, 6) give left 3, top 4, right 10, bottom 6. With no difference it stays equal to
        // QRect(), which the checks below use for "no overlay".
        QRect box;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (exported.pixel(x, y) != frame.pixel(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const auto corners = [](const QRect& r) {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(r.left())
            .arg(r.top())
            .arg(r.right())
            .arg(r.bottom());
    };
    VoxelDocument* d = newDocument();
    auto* modus = qobject_cast<QComboBox*>(d->control(QStringLiteral("modusPopUp")));
    auto* direction = qobject_cast<QComboBox*>(d->control(QStringLiteral("directionPopUp")));
    modus->setCurrentIndex(0);
    QCOMPARE(overlayBox(d, QStringLiteral("index.png")), QRect());
    QCOMPARE(direction->itemText(1), QStringLiteral("Top (x and y)"));

    // The same voxels in patient space: letters at the four edges.
    d->oglview()->setVolume(*d->oglview()->shownVolume(), PatientSpace{});
    const QRect letters = overlayBox(d, QStringLiteral("letters.png"));
    // The frame is 240 by 180, so each limit lies about 20 pixels in from its edge. The box only
    // reaches past all four when something is drawn near every edge.
    QVERIFY2(letters.left() < 20 && letters.right() > 220 && letters.top() < 20 &&
                 letters.bottom() > 160,
             qPrintable(corners(letters)));
    QCOMPARE(direction->itemText(1), QStringLiteral("Axial from below"));
    auto* window = qobject_cast<QMainWindow*>(d->window());
    window->findChild<QAction*>(QStringLiteral("neurologicalAction"))->trigger();
    QCOMPARE(direction->itemText(1), QStringLiteral("Axial from above"));
    // Patient space is still set here, so the empty box comes from the action alone. The marker
    // checked next shows although the letters are off.
    window->findChild<QAction*>(QStringLiteral("edgeLettersAction"))->trigger();
    QCOMPARE(overlayBox(d, QStringLiteral("off.png")), QRect());

    // In 3D the marker, in the lower left corner only.
    modus->setCurrentIndex(1);
    const QRect marker = overlayBox(d, QStringLiteral("marker.png"));
    QVERIFY(!marker.isEmpty());
    // Right of 120 is the other half of the 240 pixel width, and rows count from the top, so a top
    // above 60 keeps the marker out of the upper third of 180.
    QVERIFY2(marker.right() < 120 && marker.top() > 60, qPrintable(corners(marker)));
    QCOMPARE(prompts_.errors, QStringList());
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestExport>(argc, argv);
}
#include "tst_export.moc"
