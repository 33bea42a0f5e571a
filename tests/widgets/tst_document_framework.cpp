/*
 * Drives a DocumentController with TextDocuments through opening, saving, closing, reverting and
 * quitting, with every question answered from a script. A test first sets the answers in
 * `prompts_`, then calls the controller, the document or its window, and last compares the
 * recorded questions and errors, the open documents and the bytes on disk. The prompts are
 * installed globally, so init() installs them before it makes the controller, and cleanup()
 * withdraws them after the controller is gone. Text that begins with "text:" reads as a document,
 * while "garbage" stands for a damaged file.
 */
#include "../FullDisk.h"
#include "Document.h"
#include "DocumentController.h"
#include "DocumentError.h"
#include "DocumentPrompts.h"
#include "TextDocument.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers come from the public fields, and names and errors are appended to lists that tests
// compare whole. With nothing set, every answer is the one that changes nothing: cancel, no path,
// or no.
class ScriptedPrompts : public DocumentPrompts {
public:
    SaveAnswer askToSave(QWidget*, const QString& name) override
    {
        // The name is noted before the queue is looked at, so a question with no scripted answer
        // still shows up in `asked` and ends as Cancel.
        asked << name;
        return answers.empty() ? SaveAnswer::Cancel : take(answers);
    }
    // An unset `savePath` acts as a cancelled save dialog.
    std::optional<QString> chooseSavePath(QWidget*, const QString&) override { return savePath; }
    QStringList chooseOpenPaths(QWidget*) override { return {}; }
    bool askToRevert(QWidget*, const QString& name) override
    {
        revertAsked << name;
        return revertAnswer;
    }
    bool askToOverwriteChangedFile(QWidget*, const QString& name) override
    {
        overwriteAsked << name;
        return overwriteAnswer;
    }
    void showError(QWidget*, const QString& description, const QString& reason) override
    {
        // Both parts go into one string, so a single comparison checks the description, the reason
        // and the number of errors.
        errors << description + QStringLiteral(" | ") + reason;
    }

    std::deque<SaveAnswer> answers;
    bool overwriteAnswer = false;
    QStringList overwriteAsked;
    std::optional<QString> savePath;
    bool revertAnswer = false;
    QStringList revertAsked;
    QStringList asked;
    QStringList errors;

private:
    // The queue must not be empty, since front() on an empty deque is undefined; askToSave()
    // checks that first.
    static SaveAnswer take(std::deque<SaveAnswer>& q)
    {
        const SaveAnswer a = q.front();
        q.pop_front();
        return a;
    }
};

// A file that cannot be opened gives the same empty result as an empty file, so tests compare
// against bytes that are not empty.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. A short write aborts the run, because a test on a half-written
// fixture would prove nothing.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
}

} // namespace

class TestDocumentFramework : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void titleShowsNameAndEditedMark();
    void untitledNumbersCountOnlyNewDocuments();
    void closingAModifiedDocumentAsks();
    void saveWritesAndClearsTheMark();
    void failedSaveLeavesTheOldFile();
    void aSaveOverAFileChangedElsewhereAsksFirst_data();
    void aSaveOverAFileChangedElsewhereAsksFirst();
    void saveOnAFullDiskFailsAndKeepsTheOldFile_data();
    void saveOnAFullDiskFailsAndKeepsTheOldFile();
    void openErrorsAreShownWithTheirReason();
    void openingTheSameFileTwiceReusesTheWindow();
    void quitAsksForEachDocumentAndStopsAtCancel();
    void closingTheLastDocumentEndsTheApplication();
    void anUntouchedUntitledWindowGivesWayToAnOpenedDocument_data();
    void anUntouchedUntitledWindowGivesWayToAnOpenedDocument();
    void revertAsksBeforeDiscardingChanges();
    void onlyRegularFilesOpenAsDocuments();
    void aDocumentOpenedByDescriptorSavesUnderANewName();
    void fileMenuHasTheStandardShortcuts();

private:
    // The cast holds because the factory passed in init() makes nothing but TextDocuments.
    TextDocument* newDocument() { return static_cast<TextDocument*>(controller_->newDocument()); }

    // Installed by address, so init() assigns a fresh value to this same object instead of making
    // another.
    ScriptedPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    // One folder serves the whole run and keeps the files of earlier tests. Tests that list a
    // folder's entries therefore make a folder of their own.
    QTemporaryDir dir_;
};

void TestDocumentFramework::init()
{
    // Clears answers, records and the save path left by the previous test.
    prompts_ = ScriptedPrompts();
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<TextDocument>(); });
}

void TestDocumentFramework::cleanup()
{
    // The controller and its documents go first, while there are still prompts to receive a
    // question.
    controller_.reset();
    DocumentPrompts::install(nullptr);
}

void TestDocumentFramework::titleShowsNameAndEditedMark()
{
    TextDocument* d = newDocument();
    // Qt shows "[*]" as the edited mark when the window is modified and hides it otherwise, so the
    // title text itself stays the same.
    QVERIFY(d->window()->windowTitle().endsWith(QStringLiteral("[*]")));
    QVERIFY(!d->window()->isWindowModified());
    d->markEdited();
    QVERIFY(d->window()->isWindowModified());
    const QString path = dir_.filePath(QStringLiteral("named.quenfar"));
    // Saving under a path does three things at once: it writes, renames the window after the file
    // and clears the mark.
    QVERIFY(d->saveToPath(path));
    QCOMPARE(d->window()->windowTitle(), QStringLiteral("named.quenfar[*]"));
    QVERIFY(!d->window()->isWindowModified());
}

void TestDocumentFramework::untitledNumbersCountOnlyNewDocuments()
{
    // The first name has no digit and counts as 1. For "Untitled 3", mid(9) drops the eight
    // letters and the space, leaving 3.
    const auto number = [](const Document* d) {
        const QString name = d->displayName();
        return name == QLatin1String("Untitled") ? 1 : name.mid(9).toInt();
    };
    const QString saved = dir_.filePath(QStringLiteral("numbered.quenfar"));
    // This document takes a number too, but it is closed before the counting starts, and the count
    // is read from the next one.
    TextDocument* source = newDocument();
    QVERIFY(source->saveToPath(saved));
    QVERIFY(controller_->closeDocument(source));
    const QString copy = dir_.filePath(QStringLiteral("numbered copy.quenfar"));
    QVERIFY(QFile::copy(saved, copy));

    TextDocument* first = newDocument();
    // Read before anything is opened: `first` is an untouched untitled window, which gives way to
    // the opened copy, so the pointer is not used again below.
    const int n = number(first);
    // An opened document and one that failed to open take no number.
    QVERIFY(controller_->openDocumentAtPath(copy));
    QVERIFY(!controller_->openDocumentAtPath(dir_.filePath(QStringLiteral("missing.quenfar"))));
    // If `first` was number 4, this one must be 5: neither the opened copy nor the missing file
    // used up a number in between.
    QCOMPARE(number(newDocument()), n + 1);
}

void TestDocumentFramework::closingAModifiedDocumentAsks()
{
    TextDocument* d = newDocument();
    QVERIFY(controller_->closeDocument(d)); // unedited: no question
    QVERIFY(prompts_.asked.isEmpty());

    d = newDocument();
    d->markEdited();
    // One answer for one question. A second question would find the queue empty and count as
    // Cancel.
    prompts_.answers = {DocumentPrompts::SaveAnswer::Cancel};
    QVERIFY(!controller_->closeDocument(d));
    QCOMPARE(controller_->documents().size(), std::size_t(1));

    // The window's close button goes through the same question.
    prompts_.answers = {DocumentPrompts::SaveAnswer::Cancel};
    // close() returns false when the window refuses the close event.
    QVERIFY(!d->window()->close());
    QCOMPARE(controller_->documents().size(), std::size_t(1));

    prompts_.answers = {DocumentPrompts::SaveAnswer::DontSave};
    QVERIFY(controller_->closeDocument(d));
    QCOMPARE(controller_->documents().size(), std::size_t(0));
    // Two cancelled closes and one with Don't Save make three questions; closing the unedited
    // document added none.
    QCOMPARE(prompts_.asked.size(), 3);
}

void TestDocumentFramework::saveWritesAndClearsTheMark()
{
    TextDocument* d = newDocument();
    d->text = "text:saved";
    d->markEdited();
    // The document has no file yet, so the Save answer leads on to the path prompt. It returns
    // "chosen", and the bytes are expected in "chosen.quenfar".
    prompts_.savePath = dir_.filePath(QStringLiteral("chosen")); // extension added
    prompts_.answers = {DocumentPrompts::SaveAnswer::Save};
    QVERIFY(controller_->closeDocument(d));
    QCOMPARE(contents(dir_.filePath(QStringLiteral("chosen.quenfar"))), QByteArray("text:saved"));
}

void TestDocumentFramework::failedSaveLeavesTheOldFile()
{
    const QString path = dir_.filePath(QStringLiteral("old.quenfar"));
    writeFile(path, "text:old");
    TextDocument* d = static_cast<TextDocument*>(controller_->openDocumentAtPath(path));
    QVERIFY(d);
    d->text = "text:newer";
    // Makes the document's own writing step fail, with "no room" as its reason, before the old
    // file may be touched.
    d->failWrite = true;
    d->markEdited();
    QVERIFY(!d->save());
    QCOMPARE(contents(path), QByteArray("text:old"));
    QCOMPARE(prompts_.errors,
             QStringList{QStringLiteral("Ostrand document couldn't be written | no room")});
    // The edit is not on disk, so the mark has to stay; without it the window would later close
    // without asking.
    QVERIFY(d->isEdited());

    d->failWrite = false;
    // The write works again, but the target folder does not exist. The failure adds a second error
    // and must not move the document to the new path.
    QVERIFY(!d->saveToPath(dir_.filePath(QStringLiteral("missing-folder/x.quenfar"))));
    QCOMPARE(prompts_.errors.size(), 2);
    QCOMPARE(d->filePath(), path);
}

// Each row names a change made behind the document's back, the way the save is started and the
// answer given. A question is expected where the file holds bytes other than those the document
// last read or wrote.
void TestDocumentFramework::aSaveOverAFileChangedElsewhereAsksFirst_data()
{
    QTest::addColumn<QString>("change");  // what happens to the file before the save
    QTest::addColumn<QString>("how");     // "save", "close" (Save at the question) or "save as"
    QTest::addColumn<bool>("saveAnyway"); // the answer, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("onDisk"); // the file afterwards
    const QByteArray theirs = "text:theirs";
    const QByteArray mine = "text:mine";
    QTest::newRow("other bytes, cancelled") << "theirs"
                                            << "save" << false << true << theirs;
    QTest::newRow("other bytes, saved anyway") << "theirs"
                                               << "save" << true << true << mine;
    QTest::newRow("other bytes at closing, cancelled") << "theirs"
                                                       << "close" << false << true << theirs;
    // The path prompt returns the document's own path, so Save As must ask just as Save does.
    QTest::newRow("other bytes, Save As over it") << "theirs"
                                                  << "save as" << false << true << theirs;
    // The value still begins with "theirs", so the file is overwritten as in the other rows, but
    // after the document has saved once itself.
    QTest::newRow("changed after the document's own save") << "theirs after a save"
                                                           << "save" << false << true << theirs;
    // The file is rewritten without a change of content, so a new modification time alone must not
    // raise the question.
    QTest::newRow("the same bytes written again") << "same"
                                                  << "save" << false << false << mine;
    // With the file gone there is nothing of anyone else's to lose, and the save creates it again.
    QTest::newRow("deleted") << "deleted"
                             << "save" << false << false << mine;
}

void TestDocumentFramework::aSaveOverAFileChangedElsewhereAsksFirst()
{
    QFETCH(QString, change);
    QFETCH(QString, how);
    QFETCH(bool, saveAnyway);
    QFETCH(bool, asked);
    QFETCH(QByteArray, onDisk);
    // A folder for this row alone, because its entries are listed below.
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.quenfar"));
    writeFile(path, "text:opened");
    auto* d = static_cast<TextDocument*>(controller_->openDocumentAtPath(path));
    QVERIFY(d);
    // After this save the bytes to compare with are "text:first save", no longer the "text:opened"
    // that was read. A document that kept the old comparison would go wrong here.
    if (change == QLatin1String("theirs after a save")) {
        d->text = "text:first save";
        QVERIFY(d->save());
    }
    d->text = "text:mine";
    d->markEdited();
    if (change.startsWith(QLatin1String("theirs")))
        writeFile(path, "text:theirs");
    else if (change == QLatin1String("same"))
        writeFile(path, contents(path));
    else if (change == QLatin1String("deleted"))
        QVERIFY(QFile::remove(path));
    // All three answers are set for every row, though a row uses just those its way of saving asks
    // for: `savePath` serves "save as", and the queued Save serves "close".
    prompts_.overwriteAnswer = saveAnyway;
    prompts_.savePath = path;
    prompts_.answers = {DocumentPrompts::SaveAnswer::Save};

    bool saved = false;
    if (how == QLatin1String("save"))
        saved = d->save();
    else if (how == QLatin1String("save as"))
        saved = d->saveAs();
    else
        saved = controller_->closeDocument(d);
    // Comparing the whole list also catches a question asked twice for one save.
    QCOMPARE(prompts_.overwriteAsked,
             asked ? QStringList{QStringLiteral("shared.quenfar")} : QStringList());
    // The save must report success exactly when the document's bytes ended up in the file.
    QCOMPARE(saved, onDisk == "text:mine");
    QCOMPARE(contents(path), onDisk);
    if (saved)
        return;
    // Kept: still edited, still open, and nothing beside the file.
    QVERIFY(d->isEdited());
    QCOMPARE(controller_->documents().size(), std::size_t(1));
    // Hidden files are listed too, so a temporary file left by the abandoned save would be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("shared.quenfar")});
    // Saved anyway at last, the next save asks no more.
    prompts_.overwriteAnswer = true;
    // The second question is answered yes. The save after it runs with the answer set to no and
    // must still succeed, which it can only do without asking, so the count stays at two.
    QVERIFY(d->save());
    d->markEdited();
    prompts_.overwriteAnswer = false;
    QVERIFY(d->save());
    QCOMPARE(prompts_.overwriteAsked.size(), 2);
}

// The small text is 10 bytes and can fail as late as the flush; the large one is 100005 bytes and
// reaches the disk while it is still being written. Both failures have to be reported.
void TestDocumentFramework::saveOnAFullDiskFailsAndKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("text");
    // Under Qt's write buffer, and over it.
    QTest::newRow("small") << QByteArray("text:newer");
    QTest::newRow("large") << "text:" + QByteArray(100000, 'x');
}

void TestDocumentFramework::saveOnAFullDiskFailsAndKeepsTheOldFile()
{
    QFETCH(QByteArray, text);
    // Where the small disk cannot be mounted, the test is skipped with the reason instead of
    // failing.
    const FullDisk disk;
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    // The old file is placed before the disk is filled, since afterwards there would be no room
    // for it.
    const QString path = disk.put(QStringLiteral("old.quenfar"), "text:old");
    QVERIFY(!path.isEmpty());
    QVERIFY(disk.fill());
    auto* d = static_cast<TextDocument*>(controller_->openDocumentAtPath(path));
    QVERIFY(d);
    d->text = text;
    d->markEdited();
    QVERIFY(!d->save());
    QCOMPARE(contents(path), QByteArray("text:old"));
    // The failed save leaves both sides as they were: the old bytes on disk and the edit in the
    // window.
    QVERIFY(d->isEdited());
    QCOMPARE(prompts_.errors, QStringList{QStringLiteral("The document “old.quenfar” could not be "
                                                         "saved. | No space left on device")});
    // Just the filler and the old file may remain; a partly written temporary file would appear
    // here and keep taking up space.
    QCOMPARE(disk.entries(),
             (QStringList{QString::fromLatin1(FullDisk::kFiller), QStringLiteral("old.quenfar")}));
}

void TestDocumentFramework::openErrorsAreShownWithTheirReason()
{
    const QString path = dir_.filePath(QStringLiteral("bad.quenfar"));
    writeFile(path, "garbage");
    // A null result tells the caller that nothing was opened; the explanation goes to the prompts.
    QVERIFY(!controller_->openDocumentAtPath(path));
    // The description and the reason as the reader gave them, after a
    // sentence that names the file.
    QCOMPARE(prompts_.errors,
             QStringList{QStringLiteral("Ostrand document couldn't be read | “bad.quenfar” is "
                                        "not a Quenfar document, or it is damaged.\n\n"
                                        "not a text document")});
    QVERIFY(!controller_->openDocumentAtPath(dir_.filePath(QStringLiteral("absent.quenfar"))));
    QCOMPARE(prompts_.errors.size(), 2);
    // Compared up to the blank line, so the wording of the reason after it is left open.
    QVERIFY(prompts_.errors[1].startsWith(QStringLiteral(
        "Ostrand document couldn't be read | The file “absent.quenfar” does not exist.\n\n")));
    // A document whose reading failed must not stay behind in the controller's list.
    QCOMPARE(controller_->documents().size(), std::size_t(0));
}

void TestDocumentFramework::openingTheSameFileTwiceReusesTheWindow()
{
    const QString path = dir_.filePath(QStringLiteral("twice.quenfar"));
    writeFile(path, "text:twice");
    Document* first = controller_->openDocumentAtPath(path);
    QVERIFY(first);
    QVERIFY(!first->isEdited());
    // The same pointer comes back, not a second document on the same file, where two windows could
    // overwrite each other's saves.
    QCOMPARE(controller_->openDocumentAtPath(path), first);
    QCOMPARE(controller_->documents().size(), std::size_t(1));
}

void TestDocumentFramework::quitAsksForEachDocumentAndStopsAtCancel()
{
    TextDocument* a = newDocument();
    TextDocument* b = newDocument();
    TextDocument* c = newDocument();
    a->markEdited();
    b->markEdited();
    c->markEdited();
    // The first document closes on Don't Save and Cancel ends the quit, so the third is not asked
    // about.
    prompts_.answers = {DocumentPrompts::SaveAnswer::DontSave, DocumentPrompts::SaveAnswer::Cancel};
    QVERIFY(!controller_->closeAll());
    QCOMPARE(prompts_.asked.size(), 2);
    // Quitting is not all or nothing: the document already closed stays closed, which leaves two
    // of the three.
    QCOMPARE(controller_->documents().size(), std::size_t(2));
    // The two that are left are still edited, and each needs an answer of its own.
    prompts_.answers = {DocumentPrompts::SaveAnswer::DontSave,
                        DocumentPrompts::SaveAnswer::DontSave};
    QVERIFY(controller_->closeAll());
    QCOMPARE(controller_->documents().size(), std::size_t(0));
}

void TestDocumentFramework::closingTheLastDocumentEndsTheApplication()
{
    // Counts the signal, so that one sent too early and one sent twice both show.
    int ends = 0;
    connect(controller_.get(), &DocumentController::lastDocumentClosed, this, [&ends] { ++ends; });
    TextDocument* a = newDocument();
    TextDocument* b = newDocument();
    QVERIFY(controller_->closeDocument(a));
    QCOMPARE(ends, 0);
    // Cancelled at the save question: the window stays, the application too.
    b->markEdited();
    prompts_.answers = {DocumentPrompts::SaveAnswer::Cancel};
    QVERIFY(!b->window()->close());
    QCOMPARE(ends, 0);
    // The earlier Cancel was used up, so this close needs a new answer.
    prompts_.answers = {DocumentPrompts::SaveAnswer::DontSave};
    QVERIFY(!b->window()->close()); // the controller closes it, not the window
    QCOMPARE(controller_->documents().size(), std::size_t(0));
    QCOMPARE(ends, 1);
}

// One untitled window that was neither edited nor saved is replaced by the opened document. An
// edit, a save or a second window prevents that.
void TestDocumentFramework::anUntouchedUntitledWindowGivesWayToAnOpenedDocument_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("untouched") << "untouched" << true;
    QTest::newRow("edited") << "edited" << false;
    QTest::newRow("saved") << "saved" << false;
    QTest::newRow("two windows") << "two" << false;
}

void TestDocumentFramework::anUntouchedUntitledWindowGivesWayToAnOpenedDocument()
{
    QFETCH(QString, before);
    QFETCH(bool, replaced);
    const QString path = dir_.filePath(QStringLiteral("opened.quenfar"));
    writeFile(path, "text:opened");
    TextDocument* first = newDocument();
    if (before == QLatin1String("edited"))
        first->markEdited();
    else if (before == QLatin1String("saved"))
        QVERIFY(first->saveToPath(dir_.filePath(QStringLiteral("kept.quenfar"))));
    else if (before == QLatin1String("two"))
        newDocument();
    // Two for the "two" row and one for the others. Where nothing is replaced, opening must
    // therefore give three or two documents.
    const std::size_t count = controller_->documents().size();

    // A file that does not open leaves every window where it was.
    const QString bad = dir_.filePath(QStringLiteral("bad.quenfar"));
    writeFile(bad, "garbage");
    QVERIFY(!controller_->openDocumentAtPath(bad));
    QCOMPARE(controller_->documents().size(), count);
    // Comparing the pointer shows that the untouched window itself survived, not that a new one
    // took its place.
    QCOMPARE(controller_->documents().front().get(), first);

    Document* opened = controller_->openDocumentAtPath(path);
    QVERIFY(opened);
    QCOMPARE(controller_->documents().size(), replaced ? std::size_t(1) : count + 1);
    // The opened document comes last in the list, also when it replaced the one before it.
    QCOMPARE(controller_->documents().back().get(), opened);
    // An untouched window has nothing to save, so giving way raises no question.
    QVERIFY(prompts_.asked.isEmpty());
}

void TestDocumentFramework::onlyRegularFilesOpenAsDocuments()
{
    // A FIFO without a writer would block the application for ever.
    const QString fifo = dir_.filePath(QStringLiteral("pipe.quenfar"));
    // The fixture needs the pipe to be really there; otherwise the error would be about a missing
    // file.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!controller_->openDocumentAtPath(fifo));
    QVERIFY(!controller_->openDocumentAtPath(dir_.path()));
    // Both errors are compared in the order of the calls. The temporary folder has a generated
    // name, so it is filled in from its path.
    QCOMPARE(
        prompts_.errors,
        (QStringList{QStringLiteral("Ostrand document couldn't be read | The file “pipe.quenfar” "
                                    "could not be read.\n\nnot a regular file"),
                     QStringLiteral("Ostrand document couldn't be read | The file “%1” could "
                                    "not be read.\n\nis a directory")
                         .arg(QFileInfo(dir_.path()).fileName())}));
    QVERIFY(controller_->documents().empty());
}

void TestDocumentFramework::aDocumentOpenedByDescriptorSavesUnderANewName()
{
    // How a name that is not UTF-8 reaches the application from the command
    // line: the file's descriptor path.
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("named.quenfar"));
    writeFile(path, "text:by descriptor");
    // O_PATH gives a descriptor that names the file without opening it for reading. Opening its
    // /proc/self/fd entry leads to the same file, so the descriptor must stay open while the
    // document is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // For descriptor 7 the path is "/proc/self/fd/7", which says nothing of the real name and
    // means something else once the descriptor is closed.
    auto* d = static_cast<TextDocument*>(
        controller_->openDocumentAtPath(QStringLiteral("/proc/self/fd/%1").arg(fd)));
    QVERIFY(d);
    QCOMPARE(d->text, QByteArray("text:by descriptor"));
    d->text = "text:changed";
    d->markEdited();
    // Save asks for a name; cancelled, nothing is written anywhere.
    QVERIFY(!d->save());
    QCOMPARE(contents(path), QByteArray("text:by descriptor"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("named.quenfar")});
    // With a path to choose, the same call succeeds and writes to the new name.
    prompts_.savePath = dir.filePath(QStringLiteral("renamed.quenfar"));
    QVERIFY(d->save());
    QCOMPARE(contents(dir.filePath(QStringLiteral("renamed.quenfar"))), QByteArray("text:changed"));
    ::close(fd);
}

void TestDocumentFramework::revertAsksBeforeDiscardingChanges()
{
    // The document differs from its file in both text and mark, so the two can be checked
    // separately after each answer.
    const QString path = dir_.filePath(QStringLiteral("revert.quenfar"));
    writeFile(path, "text:saved");
    auto* d = static_cast<TextDocument*>(controller_->openDocumentAtPath(path));
    QVERIFY(d);
    d->text = "text:changed";
    d->markEdited();
    prompts_.revertAnswer = false;
    // Answered no, the call reports false and keeps the text and the mark.
    QVERIFY(!d->revertToSaved());
    QCOMPARE(prompts_.revertAsked, QStringList{QStringLiteral("revert.quenfar")});
    QCOMPARE(d->text, QByteArray("text:changed"));
    QVERIFY(d->isEdited());
    prompts_.revertAnswer = true;
    // Answered yes, the text is read from the file again and the document counts as saved.
    QVERIFY(d->revertToSaved());
    QCOMPARE(d->text, QByteArray("text:saved"));
    QVERIFY(!d->isEdited());
}

void TestDocumentFramework::fileMenuHasTheStandardShortcuts()
{
    TextDocument* d = newDocument();
    QMenu* menu = controller_->makeFileMenu(d, d->window());
    // Keyed by the text without its "&" mnemonic marks, so "&New" is found as "New". An entry that
    // is missing yields an empty shortcut and fails its comparison.
    QMap<QString, QKeySequence> shortcuts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            shortcuts[action->text().remove(QLatin1Char('&'))] = action->shortcut();
    QCOMPARE(shortcuts.value(QStringLiteral("New")), QKeySequence(QStringLiteral("Ctrl+N")));
    QCOMPARE(shortcuts.value(QStringLiteral("Open…")), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(shortcuts.value(QStringLiteral("Save")), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(shortcuts.value(QStringLiteral("Save As…")),
             QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    QCOMPARE(shortcuts.value(QStringLiteral("Close")), QKeySequence(QStringLiteral("Ctrl+W")));
    QCOMPARE(shortcuts.value(QStringLiteral("Quit")), QKeySequence(QStringLiteral("Ctrl+Q")));
}

QTEST_MAIN(TestDocumentFramework)
#include "tst_document_framework.moc"
