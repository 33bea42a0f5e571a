// The recovery folder's store: where it lives, what a recovery file holds and
// which files are refused, how a file's change is told, and which sessions
// a starting process may offer: those whose process is gone (killed, or
// ended with a document open), never one whose process runs.

#include "AbandonedRecovery.h"
#include "FileFingerprint.h"
#include "PropertyListReader.h"
#include "PropertyListWriter.h"
#include "RecoveryRecord.h"
#include "RecoverySession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace {

constexpr int kProcessDeadlineMs = 20000;
const char* const kHoldSession = "--hold-session";

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFixture(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

RecoveryRecord untitled(const QString& name)
{
    return {QByteArray("<document of ") + name.toUtf8() + '>', QString(), name, std::nullopt};
}

RecoveryRecord sampleFileRecord()
{
    return {"<document>", QStringLiteral("/home/someone/scan.quenfar"), QString(),
            FileFingerprint::of("<as saved>")};
}

QStringList offeredNames(const AbandonedRecovery& abandoned)
{
    QStringList names;
    for (const AbandonedRecovery::Entry& entry : abandoned.entries())
        names << entry.record.displayName();
    return names;
}

// A valid recovery file with its root dictionary changed by `change`.
QByteArray variant(const std::function<void(PropertyListValue::Dictionary&)>& change)
{
    QString reason;
    const std::optional<PropertyListValue> root =
        PropertyListReader::read(*sampleFileRecord().encode(&reason), &reason);
    PropertyListValue::Dictionary entries = *root->asDictionary();
    change(entries);
    return *PropertyListWriter::write(PropertyListValue::dictionary(entries), &reason);
}

void setEntry(PropertyListValue::Dictionary& entries, const QString& key, PropertyListValue value)
{
    for (auto& [k, v] : entries)
        if (k == key) {
            v = std::move(value);
            return;
        }
    entries.emplace_back(key, std::move(value));
}

void removeEntry(PropertyListValue::Dictionary& entries, const QString& key)
{
    std::erase_if(entries, [&key](const auto& entry) { return entry.first == key; });
}

// Another Quenfar process: this test's program holding a session with one
// untitled document "Held" in `folder` until its standard input closes.
int holdSession(const QString& folder)
{
    RecoverySession session(folder);
    if (!session.write(session.newKey(), untitled(QStringLiteral("Held"))))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin))
        ;
    return 0;
}

// The recovery files under `folder`, by their paths there.
QStringList recoveryFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.quenfar-recovery")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

Q_DECLARE_METATYPE(RecoveryRecord)

class TestRecoveryStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void theFolderFollowsXdgStateHome_data();
    void theFolderFollowsXdgStateHome();
    void aRecordReadsBackAsWritten_data();
    void aRecordReadsBackAsWritten();
    void aDamagedRecordIsRefused_data();
    void aDamagedRecordIsRefused();
    void aFingerprintTellsAChangedFile_data();
    void aFingerprintTellsAChangedFile();
    void aSessionMakesNothingBeforeItsFirstWrite();
    void onlySessionsWithoutARunningProcessAreOffered_data();
    void onlySessionsWithoutARunningProcessAreOffered();
    void aClaimedSessionIsOfferedByOneProcessAtATime();
    void aDamagedFileIsSkippedAndKept();

private:
    QByteArray savedStateHome_ = qgetenv("XDG_STATE_HOME");
};

void TestRecoveryStore::cleanup()
{
    qputenv("XDG_STATE_HOME", savedStateHome_);
}

void TestRecoveryStore::theFolderFollowsXdgStateHome_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/state/Quenfar/recovery");
    QTest::newRow("absolute") << true << "/var/tmp/state/"
                              << "/var/tmp/state/Quenfar/recovery";
    // The XDG rule: a relative value is ignored.
    QTest::newRow("relative") << true << "state" << fallback;
    QTest::newRow("empty") << true << "" << fallback;
    QTest::newRow("unset") << false << "" << fallback;
}

void TestRecoveryStore::theFolderFollowsXdgStateHome()
{
    QFETCH(bool, set);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    if (set)
        qputenv("XDG_STATE_HOME", value.toUtf8());
    else
        qunsetenv("XDG_STATE_HOME");
    QCOMPARE(RecoverySession::defaultFolder(), expected);
}

void TestRecoveryStore::aRecordReadsBackAsWritten_data()
{
    QTest::addColumn<RecoveryRecord>("record");
    QTest::newRow("untitled") << untitled(QStringLiteral("Untitled 2"));
    QTest::newRow("a file, with what it held") << sampleFileRecord();
    RecoveryRecord neverSaved = sampleFileRecord();
    neverSaved.onDisk.reset();
    neverSaved.document = QByteArray("\0\xff binary <&>", 13);
    QTest::newRow("a file, without what it held") << neverSaved;
}

void TestRecoveryStore::aRecordReadsBackAsWritten()
{
    QFETCH(RecoveryRecord, record);
    QString reason;
    const std::optional<QByteArray> bytes = record.encode(&reason);
    QVERIFY2(bytes, qPrintable(reason));
    const std::optional<RecoveryRecord> back = RecoveryRecord::decode(*bytes, &reason);
    QVERIFY2(back, qPrintable(reason));
    QCOMPARE(back->document, record.document);
    QCOMPARE(back->filePath, record.filePath);
    QCOMPARE(back->untitledName, record.untitledName);
    QCOMPARE(back->onDisk.has_value(), record.onDisk.has_value());
    if (record.onDisk)
        QVERIFY(*back->onDisk == *record.onDisk);
}

void TestRecoveryStore::aDamagedRecordIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QString unused;
    const QByteArray valid = *sampleFileRecord().encode(&unused);
    QTest::newRow("cut short") << valid.left(valid.size() / 2) << "not a property list";
    QTest::newRow("empty") << QByteArray() << "not a property list";
    QTest::newRow("a document, not a recovery file")
        << variant([](auto& e) { removeEntry(e, QStringLiteral("format")); })
        << "not a Quenfar recovery file";
    QTest::newRow("a later version") << variant([](auto& e) {
        setEntry(e, QStringLiteral("version"), PropertyListValue::integer(2));
    }) << "version 2";
    QTest::newRow("the document changed under its checksum") << variant([](auto& e) {
        setEntry(e, QStringLiteral("document"), PropertyListValue::data("<documenT>"));
    }) << "checksum does not match";
    QTest::newRow("no document") << variant([](auto& e) {
        removeEntry(e, QStringLiteral("document"));
    }) << "holds no document";
    QTest::newRow("a relative path") << variant([](auto& e) {
        setEntry(e, QStringLiteral("file"),
                 PropertyListValue::string(QStringLiteral("scan.quenfar")));
    }) << "not an absolute path";
    QTest::newRow("a file and an untitled name") << variant([](auto& e) {
        setEntry(e, QStringLiteral("untitled"),
                 PropertyListValue::string(QStringLiteral("Untitled")));
    }) << "names no document, or two";
    QTest::newRow("what the file held, half of it")
        << variant([](auto& e) { removeEntry(e, QStringLiteral("fileSHA256")); })
        << "what the document's file held";
}

void TestRecoveryStore::aDamagedRecordIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString why;
    QVERIFY(!RecoveryRecord::decode(bytes, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void TestRecoveryStore::aFingerprintTellsAChangedFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    QTest::newRow("untouched") << "none" << false;
    // Written again with the same bytes, later: nothing to lose.
    QTest::newRow("the same bytes, a new time") << "same bytes" << false;
    // Same length and time: only the bytes tell.
    QTest::newRow("other bytes, same length and time") << "same length" << true;
    QTest::newRow("longer") << "longer" << true;
    QTest::newRow("deleted") << "deleted" << false;
    QTest::newRow("a folder now") << "folder" << true;
    // Not opened: a FIFO without a writer would block the save.
    QTest::newRow("a FIFO now") << "fifo" << true;
}

void TestRecoveryStore::aFingerprintTellsAChangedFile()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.quenfar"));
    const QByteArray saved = "text:as saved";
    QVERIFY(writeFixture(path, saved));
    const FileFingerprint fingerprint = FileFingerprint::of(saved);
    const QDateTime time = QFileInfo(path).lastModified();
    const auto setTime = [&path](const QDateTime& t) {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(t, QFileDevice::FileModificationTime);
    };
    if (change == QLatin1String("same bytes")) {
        QVERIFY(writeFixture(path, saved));
        QVERIFY(setTime(time.addSecs(60)));
    } else if (change == QLatin1String("same length")) {
        QVERIFY(writeFixture(path, "text:as SAVED"));
        QVERIFY(setTime(time));
    } else if (change == QLatin1String("longer")) {
        QVERIFY(writeFixture(path, saved + " and more"));
    } else if (change == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("doc.quenfar")));
    } else if (change == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QCOMPARE(fingerprint.changedAt(path), changed);
}

void TestRecoveryStore::aSessionMakesNothingBeforeItsFirstWrite()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state/Quenfar/recovery"));
    const RecoveryRecord record = sampleFileRecord();
    QString sessionFolder;
    {
        RecoverySession session(folder);
        const int key = session.newKey();
        session.remove(key);
        QVERIFY(!QFileInfo::exists(folder));

        QVERIFY(session.write(key, record));
        sessionFolder = QDir(folder).filePath(session.name());
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 QStringList{session.name() + QStringLiteral(".lock")});
        QCOMPARE(QFileInfo(session.pathOf(key)).path(), sessionFolder);
        // The documents' contents are the user's alone.
        QCOMPARE(QFileInfo(sessionFolder).permissions() & 0x0077, QFile::Permissions());
        QString reason;
        const std::optional<RecoveryRecord> back =
            RecoveryRecord::decode(contents(session.pathOf(key)), &reason);
        QVERIFY2(back, qPrintable(reason));
        QCOMPARE(back->document, record.document);

        session.remove(key);
        QVERIFY(!QFileInfo::exists(session.pathOf(key)));
    }
    // Ended normally with nothing left: neither the folder nor the lock stay.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestRecoveryStore::onlySessionsWithoutARunningProcessAreOffered_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("a process that was killed") << "killed" << QStringList{QStringLiteral("Held")};
    QTest::newRow("a process that runs") << "running" << QStringList();
    QTest::newRow("a session of this process") << "this process" << QStringList();
    QTest::newRow("a session that ended with a document open")
        << "ended open" << QStringList{QStringLiteral("Open")};
    QTest::newRow("a session that ended normally") << "ended" << QStringList();
}

void TestRecoveryStore::onlySessionsWithoutARunningProcessAreOffered()
{
    QFETCH(QString, owner);
    QFETCH(QStringList, offered);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    QProcess other;
    std::optional<RecoverySession> session;
    if (owner == QLatin1String("killed") || owner == QLatin1String("running")) {
        other.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kHoldSession), folder});
        QVERIFY(other.waitForReadyRead(kProcessDeadlineMs));
        QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));
        if (owner == QLatin1String("killed")) {
            other.kill();
            QVERIFY(other.waitForFinished(kProcessDeadlineMs));
        }
    } else {
        session.emplace(folder);
        const int key = session->newKey();
        QVERIFY(session->write(key, untitled(QStringLiteral("Open"))));
        if (owner == QLatin1String("ended"))
            session->remove(key);
        if (owner != QLatin1String("this process"))
            session.reset();
    }
    const QStringList before = recoveryFiles(folder);
    {
        const AbandonedRecovery abandoned(folder);
        QCOMPARE(offeredNames(abandoned), offered);
    }
    // Offering removes nothing, and no one else's file is touched.
    QCOMPARE(recoveryFiles(folder), before);
    if (other.state() != QProcess::NotRunning) {
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(kProcessDeadlineMs));
    }
}

void TestRecoveryStore::aClaimedSessionIsOfferedByOneProcessAtATime()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    QString lock;
    {
        RecoverySession ended(folder);
        QVERIFY(ended.write(ended.newKey(), untitled(QStringLiteral("Open"))));
        lock = QDir(folder).filePath(ended.name() + QStringLiteral(".lock"));
    }
    QVERIFY(!QFileInfo::exists(lock));
    {
        const AbandonedRecovery first(folder);
        QCOMPARE(offeredNames(first), QStringList{QStringLiteral("Open")});
        QVERIFY(QFileInfo::exists(lock));
        const AbandonedRecovery second(folder);
        QCOMPARE(offeredNames(second), QStringList());
    }
    // Released with its file kept: offered again.
    QVERIFY(!QFileInfo::exists(lock));
    const AbandonedRecovery third(folder);
    QCOMPARE(offeredNames(third), QStringList{QStringLiteral("Open")});
}

void TestRecoveryStore::aDamagedFileIsSkippedAndKept()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    QString damaged, sessionFolder;
    {
        RecoverySession ended(folder);
        const int first = ended.newKey();
        QVERIFY(ended.write(first, untitled(QStringLiteral("Damaged"))));
        QVERIFY(ended.write(ended.newKey(), untitled(QStringLiteral("Good"))));
        damaged = ended.pathOf(first);
        sessionFolder = QFileInfo(damaged).path();
        QByteArray bytes = contents(damaged);
        QVERIFY(writeFixture(damaged, bytes.left(bytes.size() - 20)));
        // What a write cut short by a crash leaves.
        QVERIFY(writeFixture(sessionFolder + QStringLiteral("/.3.quenfar-recovery.x1y2"), "half"));
    }
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^Quenfar: skipped the damaged recovery file .*/") +
                           QRegularExpression::escape(QFileInfo(damaged).fileName()) +
                           QStringLiteral(" \\(kept there\\): not a property list")));
    {
        const AbandonedRecovery abandoned(folder);
        QCOMPARE(offeredNames(abandoned), QStringList{QStringLiteral("Good")});
        for (const AbandonedRecovery::Entry& entry : abandoned.entries())
            QVERIFY(QFile::remove(entry.path));
    }
    QCOMPARE(QDir(sessionFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(damaged).fileName()});
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kHoldSession) == 0)
        return holdSession(QString::fromLocal8Bit(argv[2]));
    TestRecoveryStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery_store.moc"
