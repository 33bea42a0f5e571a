#include "DocumentWindowTestSupport.h"
#include "DocumentController.h"
#include "DocumentError.h"
#include "DocumentModel.h"
#include "DocumentPrompts.h"
#include "SettingsSet.h"
#include "VoxelDocument.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
}

// A 4 × 2 × 1 volume.
QByteArray tinyVolume()
{
    QByteArray block;
    for (quint16 word : {4, 2, 1, 0, 10, 100, 1000, 4095, 20, 200, 2000})
        block.append(char(word & 0xff)).append(char(word >> 8));
    return block;
}

// A document whose dataset is a file the user chooses when it is opened.
QByteArray chosenFileDocument()
{
    VoxelDocument source;
    source.model().settings().datasetPopUp = 2;
    DocumentError error;
    return *source.dataOfType(DocumentPrompts::fileTypeName(), &error);
}

// Answers the real "Choose a Volume" dialog once it is up, and notes what
// stood around it at that moment.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(QString answer) : answer_(std::move(answer))
    {
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start(20);
    }

    bool seen = false;
    QWidget* parent = nullptr;
    bool parentWindowShown = false;

private:
    void look()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        seen = true;
        poll_.stop();
        parent = dialog->parentWidget();
        parentWindowShown = parent && parent->windowHandle() && parent->windowHandle()->isVisible();
        if (answer_.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(answer_);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    QString answer_;
    QTimer poll_;
};

} // namespace

class TestDocumentWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aChosenFileDocumentAsksOverItsShownWindow_data();
    void aChosenFileDocumentAsksOverItsShownWindow();

private:
    windowtest::SilentPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    QTemporaryDir dir_;
};

void TestDocumentWindow::init()
{
    prompts_ = windowtest::SilentPrompts();
    DocumentPrompts::install(&prompts_);
    controller_ = std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
}

void TestDocumentWindow::cleanup()
{
    controller_.reset();
    DocumentPrompts::install(nullptr);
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
    QTRY_VERIFY_WITH_TIMEOUT(d->oglview()->isSetUp(), 30000);
    QVERIFY(answerer.seen);
    QCOMPARE(answerer.parent, d->window());
    QVERIFY(answerer.parentWindowShown);
    if (cancel) {
        QCOMPARE(d->settings().datasetPopUp, 1);
        QCOMPARE(d->oglview()->viewState().size_max, 256.f);
    } else {
        QCOMPARE(d->settings().datasetPopUp, 2);
        QCOMPARE(d->oglview()->viewState().size_max, 4.f);
    }
    QVERIFY(!d->isEdited());
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    return windowtest::runTests<TestDocumentWindow>(argc, argv);
}

#include "tst_document_window.moc"
