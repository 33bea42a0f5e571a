#include "DialogAnswerer.h"
#include "UnansweredDialogGuard.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using windowtest::DialogAnswerer;
using windowtest::UnansweredDialogGuard;

// The window tests' dialog answerer against Qt's own file dialog, shown the
// way the window tests meet it: modal, active, its name field focused
// before the answer comes.
class TestDialogAnswerer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void answersUntilTheDialogClosesOrGivesUp_data();
    void answersUntilTheDialogClosesOrGivesUp();
    void aBoxWhereAFileIsAwaitedFailsAtOnce();
    void aDialogNobodyAnswersFailsTheTest();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestDialogAnswerer::initTestCase()
{
    // openbox starts beside the test, and the dialogs here are to be
    // activated by it, as on a user's desktop.
    QTRY_VERIFY_WITH_TIMEOUT(x11desktop::windowManagerRuns(), 20000);
}

void TestDialogAnswerer::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("folder")));
    for (const char* name : {"a.vol", "existing.quenfar"}) {
        QFile f(dir_->filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

void TestDialogAnswerer::answersUntilTheDialogClosesOrGivesUp_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("answer"); // in the test's folder; empty: Cancel
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("failure"); // a part of the failure; empty: none
    QTest::newRow("a file") << false << "a.vol" << true << QString();
    QTest::newRow("Cancel") << false << QString() << false << QString();
    QTest::newRow("a folder the dialog enters")
        << false << "folder" << false << QStringLiteral("“Pick” was still open");
    QTest::newRow("a save over a file that is there")
        << true << "existing.quenfar" << false
        << QStringLiteral("it closed “Pick: existing.quenfar already exists.");
}

void TestDialogAnswerer::answersUntilTheDialogClosesOrGivesUp()
{
    QFETCH(bool, saving);
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, failure);
    const QString path = answer.isEmpty() ? answer : dir_->filePath(answer);

    QFileDialog dialog(nullptr, QStringLiteral("Pick"), QDir::homePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Not exec(): a wrong answerer fails this test instead of holding it up.
    dialog.setModal(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 30000));
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(field);
    QTRY_VERIFY(field->hasFocus());

    const auto patience = std::chrono::milliseconds(1500);
    if (!failure.isEmpty())
        QEXPECT_FAIL("", "the answerer gives up on this dialog", Continue);
    // As in every window test; it must leave the dialog to the answerer.
    const UnansweredDialogGuard guard(std::chrono::milliseconds(300));
    DialogAnswerer answerer(path, patience);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), int(patience.count()) + 5000);
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    if (accepted)
        QCOMPARE(dialog.selectedFiles(), QStringList{path});
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].title, QStringLiteral("Pick"));
    QCOMPARE(answerer.seen()[0].folder, QDir::homePath());
    if (failure.isEmpty()) {
        QCOMPARE(answerer.failures(), QStringList());
        return;
    }
    QCOMPARE(answerer.failures().size(), 1);
    const QString said = answerer.failures().value(0);
    QVERIFY2(said.contains(failure) && said.contains(path) && said.contains(dir_->path()),
             qPrintable(said));
}

// As an error alert that comes where a window test awaits a file dialog.
void TestDialogAnswerer::aBoxWhereAFileIsAwaitedFailsAtOnce()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quenfar"),
                    QStringLiteral("The volume could not be read."), QMessageBox::Ok);
    box.setModal(true);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const auto patience = std::chrono::seconds(60); // not waited out
    QEXPECT_FAIL("", "the answerer gives up on this dialog", Continue);
    DialogAnswerer answerer(dir_->filePath(QStringLiteral("a.vol")), patience);
    QTRY_VERIFY(!box.isVisible());
    QCOMPARE(answerer.failures().size(), 1);
    const QString said = answerer.failures().value(0);
    QVERIFY2(said.contains(QStringLiteral("“Quenfar: The volume could not be read.” came up where "
                                          "a file dialog was awaited")),
             qPrintable(said));
}

void TestDialogAnswerer::aDialogNobodyAnswersFailsTheTest()
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quenfar"),
                    QStringLiteral("The view could not be set up."), QMessageBox::Ok);
    box.setModal(true);
    QEXPECT_FAIL("", "the guard cancels the dialog", Continue);
    const UnansweredDialogGuard guard(std::chrono::milliseconds(300));
    // As the fatal-error alert waits, in the dialog's own loop; closed by
    // the test itself if the guard does not.
    bool returned = false;
    bool rescued = false;
    QTimer::singleShot(0, &box, [&] {
        box.exec();
        returned = true;
    });
    QTimer::singleShot(5000, &box, [&] {
        rescued = true;
        box.reject();
    });
    QTRY_VERIFY_WITH_TIMEOUT(returned, 10000);
    QVERIFY(!rescued);
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    TestDialogAnswerer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialog_answerer.moc"
