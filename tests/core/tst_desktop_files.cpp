// The desktop files as a file manager reads them: the MIME package, built
// into a database by update-mime-database as an installation does, names
// each volume file's type, and the desktop entry offers Quenfar for every
// type the package defines.

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString kDesktopDir = QStringLiteral(QUENFAR_SOURCE_DIR "/resources/desktop/");

QStringList definedTypes()
{
    QFile file(kDesktopDir + QStringLiteral("quenfar-mime.xml"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the MIME package");
    QStringList types;
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QLatin1String("mime-type"))
            types << xml.attributes().value(QLatin1String("type")).toString();
        if (xml.hasError())
            qFatal("the MIME package is not well-formed XML");
    }
    return types;
}

// A key of the desktop entry, read as a desktop does: ";" separates list
// items there (an INI reader would take it for a comment).
QString entryValue(const QString& key)
{
    QFile file(kDesktopDir + QStringLiteral("org.quenfar.Quenfar.desktop"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read the desktop entry");
    const QString prefix = key + QLatin1Char('=');
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

} // namespace

class TestDesktopFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void filesGetTheirTypes_data();
    void filesGetTheirTypes();
    void theEntryOffersEveryType();

private:
    QTemporaryDir data_;
};

void TestDesktopFiles::initTestCase()
{
    // Installed where a user's data lives; the system's types stay beside.
    const QDir mime(data_.filePath(QStringLiteral("mime")));
    QVERIFY(mime.mkpath(QStringLiteral("packages")));
    QVERIFY(QFile::copy(kDesktopDir + QStringLiteral("quenfar-mime.xml"),
                        mime.filePath(QStringLiteral("packages/quenfar.xml"))));
    QProcess update;
    update.start(QStringLiteral("update-mime-database"), {mime.path()});
    QVERIFY2(update.waitForFinished(60000), "update-mime-database did not run");
    QCOMPARE(update.exitCode(), 0);
    QVERIFY2(!update.readAllStandardError().contains("Error"), "the MIME package has errors");
    // Before the first QMimeDatabase, which reads the folders once.
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

void TestDesktopFiles::filesGetTheirTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type");
    const QByteArray none;
    QTest::newRow("NRRD") << "scan.nrrd" << none << "application/x-nrrd";
    QTest::newRow("NRRD header") << "scan.nhdr" << none << "application/x-nrrd";
    QTest::newRow("NRRD without a name")
        << "scan" << QByteArray("NRRD0004\ntype: short\n") << "application/x-nrrd";
    QTest::newRow("NIfTI") << "brain.nii" << none << "application/x-nifti";
    // Before the compressed type of any ".gz".
    QTest::newRow("NIfTI compressed") << "brain.nii.gz" << none << "application/x-nifti";
    QTest::newRow("MetaImage") << "ct.mha" << none << "application/x-metaimage";
    QTest::newRow("MetaImage header") << "ct.mhd" << none << "application/x-metaimage";
    QTest::newRow("MRC") << "emd.mrc" << none << "application/x-mrc";
    QTest::newRow("VTK legacy") << "points.vtk" << none << "application/x-vtk-legacy";
    QTest::newRow("MINC") << "brain.mnc" << none << "application/x-minc";
    QTest::newRow(".dat.bz2") << "beetle.dat.bz2" << none << "application/x-quenfar-volume";
    QTest::newRow(".dat") << "beetle.dat" << none << "application/x-quenfar-volume";
    QTest::newRow("DICOM") << "IM0001.dcm" << none << "application/dicom";
    QTest::newRow("DICOM without a name")
        << "IM0001" << QByteArray(128, '\0') + QByteArray("DICM") << "application/dicom";
    QTest::newRow("TIFF") << "stack.tif" << none << "image/tiff";
    QTest::newRow("document") << "look.quenfar" << none << "application/x-quenfar-document";
}

void TestDesktopFiles::filesGetTheirTypes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(QMimeDatabase().mimeTypeForFile(path).name(), type);
}

void TestDesktopFiles::theEntryOffersEveryType()
{
    const QStringList offered =
        entryValue(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList expected = definedTypes();
    QVERIFY(expected.size() > 1);
    // The system's own types of the formats Quenfar reads.
    expected << QStringLiteral("application/dicom") << QStringLiteral("image/tiff")
             << QStringLiteral("image/x-tiff-multipage");
    for (const QString& type : expected)
        QVERIFY2(offered.contains(type), qPrintable(type));
    QCOMPARE(offered.size(), expected.size());
    // Every file handed over, as paths: documents and volumes alike.
    QCOMPARE(entryValue(QStringLiteral("Exec")), QStringLiteral("quenfar %F"));
}

QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "tst_desktop_files.moc"
