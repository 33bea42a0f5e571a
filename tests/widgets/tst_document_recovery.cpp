// Edited documents and their recovery files: kept a moment after a change
// (at once before a volume is read), gone once nothing is unsaved, and at
// the next start offered when their process is gone: restored as edited
// documents, discarded, or left for later. The earlier process is this
// test's own program, run in a mode of its own and killed.

#include "DialogAnswerer.h"
#include "DocumentController.h"
#include "DocumentError.h"
#include "DocumentModel.h"
#include "DocumentPrompts.h"
#include "DocumentWindowTestSupport.h"
#include "FloatSlider.h"
#include "RecoveryOffer.h"
#include "RecoveryPrompts.h"
#include "RecoveryRecord.h"
#include "RecoverySession.h"
#include "RegularFile.h"
#include "TextDocument.h"
#include "VolumeSource.h"
#include "VoxelDocument.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <cstdio>
#include <optional>

namespace {

// An upper limit for slow machines. The waits end as soon as their condition holds, so a passing
// run does not take this long.
constexpr int kDeadlineMs = 20000;
// The first argument that turns this program into the earlier process. The folder, the scenario
// and the document path follow, which with the program name makes the five that main() expects.
const char* const kPreviousRun = "--previous-run";

// One step of an edit that changes nothing but the history.
class EmptyStep : public QUndoCommand {
public:
    void undo() override {}
    void redo() override {}
};

// Each question is kept as one list with a "name | path" line per document, so the size of `asked`
// is the number of questions. An untitled document without a path gives "Untitled | ".
class ScriptedRecoveryPrompts : public RecoveryPrompts {
public:
    Answer askToRestore(const std::vector<Item>& items) override
    {
        QStringList lines;
        for (const Item& item : items)
            lines << item.name + QStringLiteral(" | ") + item.filePath;
        asked << lines;
        return answer;
    }
    Answer answer = Answer::Restore;
    QList<QStringList> asked;
};

QByteArray contents(const QString& path)
{
    // A file that cannot be read gives empty bytes, so a missing file and an empty one look alike
    // to callers.
    return RegularFile::read(path).value_or(QByteArray());
}

std::optional<RecoveryRecord> recordAt(const QString& path)
{
    QString reason;
    return RecoveryRecord::decode(contents(path), &reason);
}

// Valid for documents from makeController() and previousRun(), whose factories make TextDocuments.
// The voxel test does not use it.
TextDocument* asText(Document* d)
{
    return static_cast<TextDocument*>(d);
}

// The earlier process: a controller with TextDocuments in a session of
// `folder`, left as `scenario` says until its standard input closes.
int previousRun(const QString& folder, const QString& scenario, const QString& documentPath)
{
    // Declared before the controller, so it is destroyed after the controller that was given its
    // address.
    RecoverySession session(folder);
    DocumentController controller([] { return std::make_unique<TextDocument>(); });
    controller.setRecoverySession(&session);
    // Three scenarios start from an untitled document; the rest open the file at `documentPath`.
    Document* d = scenario == QLatin1String("untitled") || scenario == QLatin1String("damaged") ||
                          scenario == QLatin1String("not a document")
                      ? controller.newDocument()
                      : controller.openDocumentAtPath(documentPath);
    if (!d)
        return 1;
    // A "clean" document stays unedited. "garbage" is stored as readily as other text and is
    // refused when it is read back as a document.
    if (scenario != QLatin1String("clean")) {
        asText(d)->text = scenario == QLatin1String("not a document") ? "garbage" : "text:edited";
        d->markEdited();
    }
    // Written at once, without waiting for the usual delay. The result is not checked, because a
    // clean document has nothing to write.
    d->writeRecoveryNow();
    // Saved after the recovery file exists, so that the save has something to remove.
    if (scenario == QLatin1String("saved") && !d->save())
        return 1;
    // Cutting the finished file in half makes a record that is there but cannot be decoded.
    if (scenario == QLatin1String("damaged")) {
        QFile file(d->recoveryPath());
        if (!file.resize(file.size() / 2))
            return 1;
    }
    std::puts("ready");
    // Output to a pipe is buffered, so without the flush the parent would not see "ready" until
    // this process ended.
    std::fflush(stdout);
    char line[64];
    // Holds the process here. A kill ends it without running destructors, which leaves the
    // recovery file and lock behind; a closed input ends the loop and lets the controller and
    // session go in order.
    while (std::fgets(line, sizeof line, stdin))
        ;
    return 0;
}

} // namespace

// QTest stores data columns as QVariant, which needs the type to be registered.
Q_DECLARE_METATYPE(RecoveryPrompts::Answer)

class TestDocumentRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anEditedDocumentIsKeptAMomentAfterItsChange();
    void nothingIsKeptOnceNothingIsUnsaved_data();
    void nothingIsKeptOnceNothingIsUnsaved();
    void aFailedWriteIsNotedOnce();
    void aVolumeIsRecordedBeforeItIsRead();
    void whatAnEarlierProcessLeftIsOffered_data();
    void whatAnEarlierProcessLeftIsOffered();
    void discardRemovesTheFilesAndLaterKeepsThem_data();
    void discardRemovesTheFilesAndLaterKeepsThem();
    void aRestoredDocumentAsksBeforeSavingOverAChangedFile();

private:
    TextDocument* newDocument() { return asText(controller_->newDocument()); }
    QString folder() const { return dir_->filePath(QStringLiteral("recovery")); }
    QString documentPath() const { return dir_->filePath(QStringLiteral("doc.quenfar")); }
    bool startPreviousRun(const QString& scenario);
    void endPreviousRun(bool kill);
    std::unique_ptr<DocumentController> makeController();

    // The folder, session and controller are declared in the order they depend on each other, so
    // they are destroyed in reverse.
    std::optional<QTemporaryDir> dir_;
    std::optional<RecoverySession> session_;
    std::unique_ptr<DocumentController> controller_;
    ScriptedRecoveryPrompts recoveryPrompts_;
    windowtest::SilentPrompts prompts_;
    QProcess previous_;
};

void TestDocumentRecovery::init()
{
    dir_.emplace();
    QVERIFY(dir_->isValid());
    windowtest::writeFile(documentPath(), "text:as saved");
    recoveryPrompts_ = ScriptedRecoveryPrompts();
    prompts_ = windowtest::SilentPrompts();
    RecoveryPrompts::install(&recoveryPrompts_);
    DocumentPrompts::install(&prompts_);
    // The session has to exist first, because makeController() passes on its address.
    session_.emplace(folder());
    controller_ = makeController();
}

void TestDocumentRecovery::cleanup()
{
    // Ends a process that a test left running, or one whose test stopped at a failed check.
    endPreviousRun(false);
    // The controller goes before the session it was given, and the prompts stay installed until
    // both are gone.
    controller_.reset();
    session_.reset();
    RecoveryPrompts::install(nullptr);
    DocumentPrompts::install(nullptr);
}

std::unique_ptr<DocumentController> TestDocumentRecovery::makeController()
{
    auto controller =
        std::make_unique<DocumentController>([] { return std::make_unique<TextDocument>(); });
    // Controllers made within one test share the session, so a second one can stand for the next
    // start.
    controller->setRecoverySession(&*session_);
    return controller;
}

bool TestDocumentRecovery::startPreviousRun(const QString& scenario)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child needs no display this way, whatever platform the test itself runs on.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    previous_.setProcessEnvironment(environment);
    // Standard output stays a channel for the "ready" line, while the child's warnings appear in
    // the test's own output.
    previous_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    previous_.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kPreviousRun), folder(), scenario, documentPath()});
    // Stops waiting on a line or on an exit. A child that fails early leaves no line, so the
    // comparison below yields false without waiting for the whole deadline.
    const bool ready = QTest::qWaitFor(
        [this] { return previous_.canReadLine() || previous_.state() == QProcess::NotRunning; },
        kDeadlineMs);
    return ready && previous_.readLine().trimmed() == "ready";
}

void TestDocumentRecovery::endPreviousRun(bool kill)
{
    // Makes a second call harmless, as when a test has already killed the process and cleanup()
    // comes after it.
    if (previous_.state() == QProcess::NotRunning)
        return;
    // A kill stands for a crash. Closing the input instead ends the read loop in previousRun() and
    // lets the process tidy up.
    if (kill)
        previous_.kill();
    else
        previous_.closeWriteChannel();
    if (!previous_.waitForFinished(kDeadlineMs))
        previous_.kill();
}

void TestDocumentRecovery::anEditedDocumentIsKeptAMomentAfterItsChange()
{
    TextDocument* d = newDocument();
    d->text = "text:first";
    d->markEdited();
    // Not at once: a drag is many changes.
    QVERIFY(!QFileInfo::exists(d->recoveryPath()));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(d->recoveryPath()), kDeadlineMs);
    std::optional<RecoveryRecord> record = recordAt(d->recoveryPath());
    QVERIFY(record);
    QCOMPARE(record->document, QByteArray("text:first"));
    QCOMPARE(record->untitledName, d->displayName());
    // An untitled document is recorded under its displayed name, with no file path.
    QVERIFY(record->filePath.isEmpty());

    d->text = "text:second";
    d->markEdited();
    // The later change has to replace the record at the same path, not add a second file.
    QTRY_COMPARE_WITH_TIMEOUT(recordAt(d->recoveryPath())->document, QByteArray("text:second"),
                              kDeadlineMs);
}

void TestDocumentRecovery::nothingIsKeptOnceNothingIsUnsaved_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("saved") << "save";
    QTest::newRow("closed without saving") << "close";
    QTest::newRow("undone to the saved state") << "undo";
    QTest::newRow("quit") << "quit";
    QTest::newRow("never edited") << "none";
}

void TestDocumentRecovery::nothingIsKeptOnceNothingIsUnsaved()
{
    QFETCH(QString, end);
    Document* d = controller_->openDocumentAtPath(documentPath());
    QVERIFY(d);
    // Taken now, because closing or quitting destroys the document.
    const QString path = d->recoveryPath();
    const bool edited = end != QLatin1String("none");
    if (edited) {
        // Pushed on the undo stack instead of calling markEdited(), so that undoing can lead back
        // to the saved state. The stack owns the command.
        d->undoStack()->push(new EmptyStep);
        QVERIFY(d->isEdited());
        QVERIFY(d->writeRecoveryNow());
        QVERIFY(QFileInfo::exists(path));
        // A second change, whose write is still due when the document ends.
        d->undoStack()->push(new EmptyStep);
    }
    // For "undo", index 0 lies before both steps and is the state as opened. The unedited row
    // checks that even a direct request writes nothing.
    if (end == QLatin1String("save"))
        QVERIFY(d->save());
    else if (end == QLatin1String("close"))
        QVERIFY(controller_->closeDocument(d)); // the prompts answer Don't Save
    else if (end == QLatin1String("undo"))
        d->undoStack()->setIndex(0);
    else if (end == QLatin1String("quit"))
        QVERIFY(controller_->closeAll());
    else
        QVERIFY(!d->writeRecoveryNow());
    QVERIFY(!QFileInfo::exists(path));
    // From here on just the path is used, since the document may be gone. The wait outlasts the
    // writer's delay by 500 ms, so a write still pending would have brought the file back.
    if (edited) {
        // Nor once that write was due.
        QTest::qWait(RecoveryWriter::kDelayMs + 500);
        QVERIFY(!QFileInfo::exists(path));
    }
    // With controller and session gone, the folder must hold nothing at all, hidden files and the
    // session's lock included.
    controller_.reset();
    session_.reset();
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestDocumentRecovery::aFailedWriteIsNotedOnce()
{
    // A file where the folder would be.
    windowtest::writeFile(dir_->filePath(QStringLiteral("blocked")), "in the way");
    // "blocked" is a plain file, so no folder can be made beneath it and each recovery write
    // fails.
    session_.emplace(dir_->filePath(QStringLiteral("blocked/recovery")));
    controller_ = makeController();
    const QRegularExpression note(
        QStringLiteral("^Quenfar: unsaved changes are not kept for recovery: cannot make "));
    // Takes up one such warning and fails the test if none comes. The next line makes a further
    // one a failure, so exactly one is allowed for the two failed writes.
    QTest::ignoreMessage(QtWarningMsg, note);
    QTest::failOnWarning(note);
    TextDocument* d = newDocument();
    d->markEdited();
    QVERIFY(!d->writeRecoveryNow());
    d->text = "text:again";
    d->markEdited();
    QVERIFY(!d->writeRecoveryNow());
    QVERIFY(d->isEdited());
    // The failure goes to the log alone: no error is shown to the user, and the document merely
    // stays edited.
    QVERIFY(prompts_.errors.isEmpty());
}

void TestDocumentRecovery::aVolumeIsRecordedBeforeItIsRead()
{
    // The controller from init() makes TextDocuments, so this test needs one of its own in the
    // same session.
    DocumentController controller([] { return std::make_unique<VoxelDocument>(); });
    controller.setRecoverySession(&*session_);
    VoxelDocument* d = windowtest::showNewDocument(controller);
    const QString volume = dir_->filePath(QStringLiteral("tiny.dat"));
    windowtest::writeFile(volume, windowtest::tinyVolume());
    const float before = d->settings().longitudeSlider;
    d->slider(&SettingsSet::longitudeSlider)->setFloatValue(42);
    // Read back instead of assumed to be 42, so the later comparison holds for whatever value the
    // document really stored.
    const float turned = d->settings().longitudeSlider;
    QVERIFY(turned != before);
    QVERIFY(d->isEdited());
    // The delayed write has not happened yet, so the record found below must come from choosing
    // the volume.
    QVERIFY(!QFileInfo::exists(d->recoveryPath()));

    auto* popUp = qobject_cast<QComboBox*>(d->control(QStringLiteral("datasetPopUp")));
    QVERIFY(popUp);
    // What the recovery file holds while the question is up.
    std::optional<RecoveryRecord> seen;
    QTimer look;
    // The dialog runs its own event loop, in which this timer still fires. It keeps the first
    // record found while a file dialog is the active modal widget, before any volume has been
    // read.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!seen && qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            seen = recordAt(d->recoveryPath());
    });
    look.start(5);
    {
        windowtest::DialogAnswerer answerer(volume);
        // Choosing this entry opens the file dialog and returns after it was answered, so the
        // answerer must already be in place.
        popUp->setCurrentIndex(VolumeSource::kFirstFileIndex);
        QCOMPARE(answerer.seen().size(), 1);
    }
    // The file was asked for with the edit already kept.
    QVERIFY(seen);
    DocumentModel model;
    QVERIFY(model.readFromData(seen->document, DocumentPrompts::fileTypeName(), nullptr));
    // The settings are compared after restore(), which follows the reading of the data.
    model.restore();
    QCOMPARE(model.settings().longitudeSlider, turned);
    // The recorded edit did not get in the way of the choice: the document now uses the chosen
    // file.
    QCOMPARE(d->model().volume().path(), volume);
    QVERIFY(controller.closeAll());
}

void TestDocumentRecovery::whatAnEarlierProcessLeftIsOffered_data()
{
    // The path after the bar is added in the test, because QTest calls this function before init()
    // has made the folder.
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("killed");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("warning");
    QTest::newRow("an edited file")
        << "edited" << true << QStringList{QStringLiteral("doc.quenfar | ")} << "";
    QTest::newRow("an edited untitled document")
        << "untitled" << true << QStringList{QStringLiteral("Untitled | ")} << "";
    QTest::newRow("a document never edited") << "clean" << true << QStringList() << "";
    QTest::newRow("a document saved before the end") << "saved" << true << QStringList() << "";
    QTest::newRow("a damaged recovery file")
        << "damaged" << true << QStringList() << "skipped the damaged recovery file";
    QTest::newRow("bytes that are not a document")
        << "not a document" << true << QStringList() << "whose document does not read";
    // No kill here, so the recovery file belongs to a process that still runs and must be left
    // alone, without even a warning.
    QTest::newRow("an edited file whose process runs") << "edited" << false << QStringList() << "";
}

void TestDocumentRecovery::whatAnEarlierProcessLeftIsOffered()
{
    QFETCH(QString, scenario);
    QFETCH(bool, killed);
    QFETCH(QStringList, offered);
    QFETCH(QString, warning);
    QVERIFY(startPreviousRun(scenario));
    if (killed)
        endPreviousRun(true);
    // The expected warning must appear, or the test fails. It has to be announced before the offer
    // is made.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // The file a document was names it; an untitled one says nothing more.
    for (QString& line : offered)
        if (line.startsWith(QLatin1String("doc.quenfar")))
            line += documentPath();

    // The scripted answer is Restore, so as many documents are restored as were offered.
    QCOMPARE(RecoveryOffer::offer(*controller_), std::size_t(offered.size()));
    // With nothing to offer, the question is not asked at all, instead of being asked with an
    // empty list.
    QCOMPARE(recoveryPrompts_.asked,
             offered.isEmpty() ? QList<QStringList>() : QList<QStringList>{offered});
    QCOMPARE(controller_->documents().size(), std::size_t(offered.size()));
    if (offered.isEmpty())
        return;
    auto* d = asText(controller_->documents().front().get());
    QCOMPARE(d->text, QByteArray("text:edited"));
    // Restored text is still unsaved, so the document and its window must both show it as edited.
    QVERIFY(d->isEdited());
    QVERIFY(d->window()->isWindowModified());
    // Its recovery file is now this process's, as it was.
    QCOMPARE(recordAt(d->recoveryPath())->document, QByteArray("text:edited"));
    // The killed process's lock is gone, and the one that remains bears this session's name.
    QCOMPARE(QDir(folder()).entryList({QStringLiteral("*.lock")}, QDir::Files),
             QStringList{session_->name() + QStringLiteral(".lock")});
    if (scenario == QLatin1String("untitled")) {
        QVERIFY(d->filePath().isEmpty());
        return;
    }
    // Saved where it was, the file unchanged since: no question (the prompts
    // would keep the file).
    QCOMPARE(d->filePath(), documentPath());
    // The scripted prompts would refuse an overwrite, so success shows that the file was
    // recognised as unchanged.
    QVERIFY(d->save());
    QCOMPARE(contents(documentPath()), QByteArray("text:edited"));
    QVERIFY(!QFileInfo::exists(d->recoveryPath()));
}

void TestDocumentRecovery::discardRemovesTheFilesAndLaterKeepsThem_data()
{
    QTest::addColumn<RecoveryPrompts::Answer>("answer");
    QTest::addColumn<bool>("offeredAgain");
    // Neither answer restores anything now. They differ in what the next start finds: nothing
    // after Discard, the same document after Later.
    QTest::newRow("discard") << RecoveryPrompts::Answer::Discard << false;
    QTest::newRow("later") << RecoveryPrompts::Answer::Later << true;
}

void TestDocumentRecovery::discardRemovesTheFilesAndLaterKeepsThem()
{
    QFETCH(RecoveryPrompts::Answer, answer);
    QFETCH(bool, offeredAgain);
    QVERIFY(startPreviousRun(QStringLiteral("untitled")));
    endPreviousRun(true);
    recoveryPrompts_.answer = answer;
    // The result counts restored documents, not questions, so it is zero although one question was
    // asked.
    QCOMPARE(RecoveryOffer::offer(*controller_), std::size_t(0));
    QCOMPARE(recoveryPrompts_.asked.size(), 1);
    QVERIFY(controller_->documents().empty());

    // The next start.
    controller_ = makeController();
    recoveryPrompts_.answer = RecoveryPrompts::Answer::Restore;
    QCOMPARE(RecoveryOffer::offer(*controller_), std::size_t(offeredAgain ? 1 : 0));
    // The second question comes just after Later; after Discard the count stays at one.
    QCOMPARE(recoveryPrompts_.asked.size(), offeredAgain ? 2 : 1);
    // This session has kept no document of its own in that case, so the folder is empty, without a
    // lock file of its own.
    if (!offeredAgain)
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestDocumentRecovery::aRestoredDocumentAsksBeforeSavingOverAChangedFile()
{
    // The killed process had edited "doc.quenfar" but not saved it, so the file held "text:as
    // saved" until the next write.
    QVERIFY(startPreviousRun(QStringLiteral("edited")));
    endPreviousRun(true);
    // Another program wrote the file after the crash.
    windowtest::writeFile(documentPath(), "text:theirs");
    QCOMPARE(RecoveryOffer::offer(*controller_), std::size_t(1));
    Document* d = controller_->documents().front().get();
    // The restored document must still know what the file held before the crash; compared with the
    // present bytes alone, nothing would seem changed.
    QVERIFY(!d->save()); // the prompts answer Cancel
    QCOMPARE(contents(documentPath()), QByteArray("text:theirs"));
    QVERIFY(d->isEdited());
    // The edit is on disk nowhere else, so a refused save must leave the recovery file in place.
    QVERIFY(QFileInfo::exists(d->recoveryPath()));
}

int main(int argc, char** argv)
{
    // Checked before the test runner starts, which would otherwise take these arguments as its
    // own. With any other command line the tests run as usual.
    if (argc == 5 && qstrcmp(argv[1], kPreviousRun) == 0) {
        QApplication app(argc, argv);
        return previousRun(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    }
    return windowtest::runTests<TestDocumentRecovery>(argc, argv);
}

#include "tst_document_recovery.moc"
