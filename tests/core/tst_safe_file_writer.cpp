// Replacing a file whole or not at all: what a successful write leaves, and
// that a full or read-only disk, a missing folder or a folder in the way
// fail with the system's reason and leave the old file and nothing else.

#include "../FullDisk.h"
#include "SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that can't be opened reads as an empty array, the same as an empty file. Each caller
// compares with non-empty bytes, so a missing file fails the comparison too.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as failure. The local QFile closes when the function returns, so the bytes
// are flushed before the writer under test touches the path.
bool writeFixture(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Hidden and system entries are listed so that a leftover temporary file with a leading dot, or a
// dangling link, shows up. Sorting by name lets the callers compare with literal lists.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestSafeFileWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacesTheFile_data();
    void replacesTheFile();
    void aFullOrReadOnlyDiskKeepsTheOldFile_data();
    void aFullOrReadOnlyDiskKeepsTheOldFile();
    void aPathThatCannotBeAFileFails_data();
    void aPathThatCannotBeAFileFails();
};

void TestSafeFileWriter::replacesTheFile_data()
{
    QTest::addColumn<QString>("before"); // "none", "file" or "link"
    QTest::newRow("a new file") << "none";
    QTest::newRow("over a file") << "file";
    QTest::newRow("through a symbolic link") << "link";
}

void TestSafeFileWriter::replacesTheFile()
{
    QFETCH(QString, before);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    // What the system gives a new file here: the writer must not leave its
    // temporary file's private mode behind.
    QVERIFY(writeFixture(dir.filePath(QStringLiteral("probe")), "p"));
    QFile::Permissions mode = QFileInfo(dir.filePath(QStringLiteral("probe"))).permissions();
    // The probe has to go before the write, because the folder listing at the end is compared
    // exactly.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("probe"))));
    if (before == QLatin1String("file")) {
        QVERIFY(writeFixture(path, "old"));
        // Under a common umask such as 022 a new file would be readable by others. This mode is
        // not, so a match shows that the old file's permissions were carried over.
        mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path, mode));
    } else if (before == QLatin1String("link")) {
        QVERIFY(writeFixture(target, "old"));
        // The link text is relative, so it resolves against the folder holding the link and not
        // the working directory of the test.
        QVERIFY(QFile::link(QStringLiteral("target.txt"), path));
    }

    const QByteArray bytes("the new contents\n");
    QString error;
    QVERIFY2(SafeFileWriter::write(path, bytes, &error), qPrintable(error));
    QCOMPARE(contents(path), bytes);
    if (before == QLatin1String("link")) {
        // Renaming a new file over the link would leave a plain file at this path and the old
        // bytes in the target. Both checks are needed to tell that apart from a write through the
        // link.
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(contents(target), bytes);
    } else {
        // Owner, group and others as the new file would have them.
        QCOMPARE(QFileInfo(path).permissions() &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 mode & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
    }
    const QStringList expected =
        before == QLatin1String("link")
            ? QStringList{QStringLiteral("doc.txt"), QStringLiteral("target.txt")}
            : QStringList{QStringLiteral("doc.txt")};
    QCOMPARE(entries(dir.path()), expected);
}

void TestSafeFileWriter::aFullOrReadOnlyDiskKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("reason");
    // Under Qt's 16 KiB write buffer, and larger than the whole disk.
    QTest::newRow("full, small") << false << 100 << "No space left on device";
    // 100 bytes fit in that buffer, so a buffered write can report the full disk as late as the
    // flush. 200000 bytes overflow it, so the error can come up in the middle of writing.
    QTest::newRow("full, large") << false << 200000 << "No space left on device";
    // The reasons are compared word for word with the system's English error text, so the rows
    // depend on the platform's wording.
    QTest::newRow("read-only") << true << 100 << "Read-only file system";
}

void TestSafeFileWriter::aFullOrReadOnlyDiskKeepsTheOldFile()
{
    QFETCH(bool, readOnly);
    QFETCH(int, size);
    QFETCH(QString, reason);
    const FullDisk disk;
    // Without the mounted disk there is nothing to test, so the row is skipped with the reason and
    // not failed.
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    const QByteArray old("old contents, byte for byte\n");
    const QString path = disk.put(QStringLiteral("doc.txt"), old);
    QVERIFY(!path.isEmpty());
    // The order matters: the old file needs room, so it is put before the disk is filled, and
    // filling needs a writable disk, so the read-only switch comes last.
    QVERIFY(disk.fill());
    if (readOnly)
        QVERIFY(disk.makeReadOnly());

    QString error;
    QVERIFY(!SafeFileWriter::write(path, QByteArray(size, 'n'), &error));
    QCOMPARE(error, reason);
    QCOMPARE(contents(path), old);
    // The filler is expected because it keeps the disk full. A temporary file left by the failed
    // write would be an extra entry.
    QCOMPARE(disk.entries(),
             (QStringList{QStringLiteral("doc.txt"), QString::fromLatin1(FullDisk::kFiller)}));
}

void TestSafeFileWriter::aPathThatCannotBeAFileFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing/doc.txt"
                                    << "No such file or directory";
    QTest::newRow("a folder in the way") << "folder"
                                         << "Is a directory";
}

void TestSafeFileWriter::aPathThatCannotBeAFileFails()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder is made for both rows. In the first it is just a bystander, in the second it is
    // the very path to be written.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QString error;
    QVERIFY(!SafeFileWriter::write(dir.filePath(name), "bytes", &error));
    QCOMPARE(error, reason);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("folder")});
    // The folder must still be empty, which shows that the writer did not put its data inside the
    // folder standing in the way.
    QCOMPARE(entries(dir.filePath(QStringLiteral("folder"))), QStringList());
}

QTEST_GUILESS_MAIN(TestSafeFileWriter)
#include "tst_safe_file_writer.moc"
