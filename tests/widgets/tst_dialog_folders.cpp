/*
 * Checks the folder in which the open, save and volume dialogs start and the folder remembered
 * after a choice. Each data row gets a temporary folder and an installed state, stores `last` for
 * one kind of dialog, and lets a scripted answer pick a path in `chosen`. The answerer has to
 * exist before the prompt is called, because that call itself returns the chosen path.
 */
#include "DialogAnswerer.h"
#include "DialogDocumentPrompts.h"
#include "RememberedState.h"
#include "VolumeFileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void touch(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
}

} // namespace

// The open, save and volume dialogs start where each was last used, and
// note where the user chose.
class TestDialogFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void eachDialogStartsInItsLastFolder_data();
    void eachDialogStartsInItsLastFolder();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RememberedState> state_;
};

void TestDialogFolders::init()
{
    // Replacing the pointer deletes the previous row's folder, so no row finds another's state
    // file or fixtures.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    state_ = std::make_unique<RememberedState>(dir_->filePath(QStringLiteral("state.ini")));
    RememberedState::install(state_.get());
    for (const char* folder : {"last", "chosen"})
        QVERIFY(QDir(dir_->path()).mkpath(QString::fromLatin1(folder)));
}

void TestDialogFolders::cleanup()
{
    // The installed pointer does not own the object, so it is withdrawn before the state is freed.
    RememberedState::install(nullptr);
    state_.reset();
}

void TestDialogFolders::eachDialogStartsInItsLastFolder_data()
{
    QTest::addColumn<RememberedState::Folder>("kind");
    QTest::addColumn<bool>("lastFolderStays");
    for (bool stays : {true, false}) {
        const char* suffix = stays ? "" : ", last folder gone";
        QTest::addRow("open%s", suffix) << RememberedState::Folder::Open << stays;
        QTest::addRow("save%s", suffix) << RememberedState::Folder::Save << stays;
        QTest::addRow("volume%s", suffix) << RememberedState::Folder::Volume << stays;
    }
}

void TestDialogFolders::eachDialogStartsInItsLastFolder()
{
    QFETCH(RememberedState::Folder, kind);
    QFETCH(bool, lastFolderStays);
    const QString last = dir_->filePath(QStringLiteral("last"));
    const QString chosen = dir_->filePath(QStringLiteral("chosen"));
    state_->setLastFolder(kind, last);
    // With the stored folder gone from disk, the dialog is expected to fall back to the home
    // folder.
    if (!lastFolderStays)
        QVERIFY(QDir(last).removeRecursively());

    const bool saving = kind == RememberedState::Folder::Save;
    const QString answer =
        chosen + (saving ? QStringLiteral("/new.quenfar") : QStringLiteral("/picked.quenfar"));
    // A dialog that opens needs a file that exists; a save is answered with a name not there yet.
    if (!saving)
        touch(answer);
    windowtest::DialogAnswerer answerer(answer);
    QString got;
    DialogDocumentPrompts prompts;
    switch (kind) {
    case RememberedState::Folder::Open:
        got = prompts.chooseOpenPaths(nullptr).value(0);
        break;
    case RememberedState::Folder::Save:
        got =
            prompts.chooseSavePath(nullptr, QStringLiteral("Untitled.quenfar")).value_or(QString());
        break;
    case RememberedState::Folder::Volume:
        got = VolumeFileDialog::askForVolume(nullptr).value_or(QString());
        break;
    }
    // Exactly one dialog must have appeared, which also makes the index below valid.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].folder, lastFolderStays ? last : QDir::homePath());
    QCOMPARE(got, answer);
    QCOMPARE(state_->lastFolder(kind), chosen);
}

int main(int argc, char** argv)
{
    // Qt's own dialogs are widgets of this process, which a test can find and answer; native ones
    // may not be.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    TestDialogFolders test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialog_folders.moc"
