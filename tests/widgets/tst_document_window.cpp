#include "DialogAnswerer.h"
#include "DocumentController.h"
#include "DocumentError.h"
#include "DocumentModel.h"
#include "DocumentPrompts.h"
#include "DocumentWindowTestSupport.h"
#include "ManagedDocument.h"
#include "SettingsSet.h"
#include "VolumeFileDialog.h"
#include "VoxelDocument.h"
#include "X11Desktop.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

using windowtest::DialogAnswerer;
using windowtest::tinyVolume;
using windowtest::writeFile;

// A document whose dataset is a file the user chooses when it is opened.
QByteArray chosenFileDocument()
{
    VoxelDocument source;
    source.model().settings().datasetPopUp = 2;
    DocumentError error;
    return *source.dataOfType(DocumentPrompts::fileTypeName(), &error);
}

} // namespace

class TestDocumentWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void panelStaysAboveItsOwnWindow();
    void panelStandsBesideItsWindowAndNamesIt();
    void panelGoesOverTheWindowsEdgeWhenThereIsNoRoom();
    void aClosedPanelComesBack();
    void aNewDocumentFitsItsSliceInTheView();
    void aChosenFileDocumentAsksOverItsShownWindow_data();
    void aChosenFileDocumentAsksOverItsShownWindow();
    void theVolumeDialogTakesADicomFolder_data();
    void theVolumeDialogTakesADicomFolder();

private:
    VoxelDocument* showDocument();

    windowtest::SilentPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    QTemporaryDir dir_;
};

void TestDocumentWindow::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTRY_VERIFY_WITH_TIMEOUT(x11desktop::windowManagerRuns(), 20000);
}

void TestDocumentWindow::init()
{
    prompts_ = windowtest::SilentPrompts();
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestDocumentWindow::cleanup()
{
    controller_.reset();
    DocumentPrompts::install(nullptr);
}

VoxelDocument* TestDocumentWindow::showDocument()
{
    return windowtest::showManagedDocument(*controller_);
}

// The middle of a window's title bar, which a window cascaded below and
// right of it leaves uncovered.
QPoint titleBar(QWidget* window)
{
    const QRect frame = window->frameGeometry();
    return QPoint(frame.center().x(), frame.top() + (window->geometry().top() - frame.top()) / 2);
}

void TestDocumentWindow::panelStaysAboveItsOwnWindow()
{
    VoxelDocument* d = showDocument();
    QWidget* window = d->window();
    QWidget* panel = d->settingsPanel();
    // A tool window of its document window, not of the whole desktop.
    QCOMPARE(panel->windowHandle()->transientParent(), window->windowHandle());
    QVERIFY(!(panel->windowFlags() & Qt::WindowStaysOnTopHint));
    QTRY_VERIFY(x11desktop::isAbove(panel, window));

    // A click in the render view brings the window to the front, and the
    // panel with it.
    CocoaOpenGLView* view = d->oglview();
    x11desktop::click(view->mapToGlobal(view->rect().center()));
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QVERIFY(x11desktop::isAbove(panel, window));

    // Another document's window comes over it; a click on this window's
    // title bar brings this one back to the front with its panel.
    VoxelDocument* other = showDocument();
    QTRY_VERIFY(x11desktop::isAbove(other->window(), window));
    x11desktop::click(titleBar(window));
    QTRY_VERIFY(x11desktop::isAbove(window, other->window()));
    QVERIFY(x11desktop::isAbove(panel, window));
    QVERIFY(x11desktop::isAbove(panel, other->window()));
}

void TestDocumentWindow::panelStandsBesideItsWindowAndNamesIt()
{
    VoxelDocument* a = showDocument();
    VoxelDocument* b = showDocument();
    const QRect screen = a->window()->screen()->availableGeometry();
    for (VoxelDocument* d : {a, b}) {
        const QRect panel = d->settingsPanel()->frameGeometry();
        QVERIFY2(!panel.intersects(d->window()->frameGeometry()), qPrintable(d->displayName()));
        QVERIFY(screen.contains(panel));
        QCOMPARE(d->settingsPanel()->windowTitle(),
                 QStringLiteral("Settings — ") + d->displayName());
    }
    // The second window is offset from the first, and its panel with it.
    const QPoint windowOffset = b->window()->pos() - a->window()->pos();
    QVERIFY(windowOffset.x() > 0 && windowOffset.y() > 0);
    QCOMPARE(b->settingsPanel()->pos() - a->settingsPanel()->pos(), windowOffset);

    QVERIFY(a->saveToPath(dir_.filePath(QStringLiteral("look.quenfar"))));
    QCOMPARE(a->settingsPanel()->windowTitle(), QStringLiteral("Settings — look.quenfar"));
}

void TestDocumentWindow::panelGoesOverTheWindowsEdgeWhenThereIsNoRoom()
{
    VoxelDocument* d = showDocument();
    QWidget* window = d->window();
    const QRect screen = window->screen()->availableGeometry();
    window->setGeometry(screen.adjusted(20, 60, -20, -20));
    QTRY_COMPARE(window->geometry(), screen.adjusted(20, 60, -20, -20));
    d->placePanel();
    QWidget* panel = d->settingsPanel();
    QTRY_VERIFY(screen.contains(panel->frameGeometry()));
    QVERIFY(window->frameGeometry().contains(panel->frameGeometry()));
    QVERIFY(panel->frameGeometry().right() > window->geometry().center().x());
    QTRY_VERIFY(x11desktop::isAbove(panel, window));
}

void TestDocumentWindow::aClosedPanelComesBack()
{
    VoxelDocument* d = showDocument();
    QWidget* panel = d->settingsPanel();
    QVERIFY(panel->close()); // as its title-bar button does
    QVERIFY(!panel->isVisible());
    auto* show = d->window()->findChild<QAction*>(QStringLiteral("showSettingsAction"));
    QVERIFY(show);
    QCOMPARE(show->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    show->trigger();
    QVERIFY(panel->isVisible());
    QTRY_VERIFY(x11desktop::isAbove(panel, d->window()));

    // Closed again; after another document opened, coming back to this
    // window brings its panel back.
    QVERIFY(panel->close());
    VoxelDocument* other = showDocument();
    QTRY_VERIFY(x11desktop::isAbove(other->window(), d->window()));
    x11desktop::click(titleBar(d->window()));
    QTRY_VERIFY(panel->isVisible());
    QTRY_VERIFY(x11desktop::isAbove(panel, d->window()));
}

void TestDocumentWindow::aNewDocumentFitsItsSliceInTheView()
{
    VoxelDocument* d = showDocument();
    const float fit = windowtest::fittingZoom2D(d);
    QCOMPARE(d->settings().zoom2DSlider, fit);
    QVERIFY(fit != SettingsSet::defaults().zoom2DSlider);
    QVERIFY(!d->isEdited());
}

void TestDocumentWindow::aChosenFileDocumentAsksOverItsShownWindow_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("a good file") << false;
}

void TestDocumentWindow::aChosenFileDocumentAsksOverItsShownWindow()
{
    QFETCH(bool, cancel);
    const QString volume = dir_.filePath(QStringLiteral("tiny.dat"));
    writeFile(volume, tinyVolume());
    const QString path = dir_.filePath(QStringLiteral("look.quenfar"));
    writeFile(path, chosenFileDocument());

    // As from the command line: no event loop runs yet when the document
    // is opened.
    DialogAnswerer answerer(cancel ? QString() : volume);
    auto* d = static_cast<VoxelDocument*>(controller_->openDocumentAtPath(path));
    QVERIFY(d);
    // Asked from the event loop once the window is on screen.
    QTRY_VERIFY_WITH_TIMEOUT(d->oglview()->isSetUp() && !answerer.seen().isEmpty(), 30000);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].parent.data(), d->window());
    QVERIFY(answerer.seen()[0].parentShown);
    if (cancel) {
        QCOMPARE(d->settings().datasetPopUp, 1);
        QCOMPARE(d->oglview()->viewState().size_max, 256.f);
    } else {
        QCOMPARE(d->settings().datasetPopUp, 2);
        QCOMPARE(d->oglview()->viewState().size_max, 4.f);
    }
    QVERIFY(!d->isEdited());
}

void TestDocumentWindow::theVolumeDialogTakesADicomFolder_data()
{
    QTest::addColumn<QString>("pick"); // relative to the test's folder
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a folder of a DICOM series") << "series" << true;
    QTest::newRow("a folder of other files") << "other" << false;
    QTest::newRow("a file") << "other/notes.nrrd" << true;
}

void TestDocumentWindow::theVolumeDialogTakesADicomFolder()
{
    QFETCH(QString, pick);
    QFETCH(bool, accepted);
    // DICOM files as a scanner names them: no extension, the mark at 128.
    const QDir dir(dir_.path());
    QVERIFY(dir.mkpath(QStringLiteral("series")) && dir.mkpath(QStringLiteral("other")));
    writeFile(dir.filePath(QStringLiteral("series/IM0001")), QByteArray(128, '\0') + "DICM" + "x");
    writeFile(dir.filePath(QStringLiteral("other/notes.nrrd")), QByteArray(200, 'n'));
    const QString path = dir.filePath(pick);

    VolumeFileDialog dialog(nullptr, QStringLiteral("Choose a Volume"), dir.path());
    dialog.show();
    dialog.selectFile(path);
    dialog.accept();
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.chosenPath(), accepted ? path : QString());
    // Any other folder is entered, as in every open dialog.
    if (!accepted)
        QCOMPARE(dialog.directory().absolutePath(), path);

    // Through the question, as File > Open Volume… asks.
    if (pick != QLatin1String("series"))
        return;
    DialogAnswerer answerer(path);
    QCOMPARE(VolumeFileDialog::askForVolume(nullptr), std::optional(path));
    QCOMPARE(answerer.seen().size(), 1);
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    return windowtest::runTests<TestDocumentWindow>(argc, argv);
}

#include "tst_document_window.moc"
