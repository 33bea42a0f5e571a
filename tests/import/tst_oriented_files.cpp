/*
 * Checks that a volume's orientation and place in the patient survive import. Stored copies of one
 * phantom go through VolumeLoader, and their extents, spacing, voxels and orientation code are
 * compared with values computed here; in the copies on straight axes, marked voxels are then
 * located in millimetres. A MetaImage written on the spot shows that a skewed transform costs the
 * orientation but not the voxels. The last test uses no file and hands JSON to
 * ReaderReport::decode directly. The _data slots supply the rows of the tests they are named
 * after.
 */
#include "LoadedVolume.h"
#include "PatientOrientation.h"
#include "ReaderReport.h"
#include "ResourceLocator.h"
#include "VolumeChoice.h"
#include "VolumeLoadResult.h"
#include "VolumeLoader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cmath>

// One phantom stored in several axis orders and flips by nibabel and pydicom
// (tools/fixtures/make_oriented.py, whose outputs are in
// tests/import/data/oriented/), read through the loader and the reader
// process: every copy must come out as the same volume in LPS order, at the
// same place in the patient.
namespace {

const QString kOriented = QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/data/oriented/");
// Three different lengths, like the spacings below, so that two axes left swapped already show in
// the extents.
constexpr std::array<int, 3> kExtents{12, 10, 8};
constexpr std::array<float, 3> kSpacing{1.0f, 1.5f, 2.0f};
// The place of voxel (0, 0, 0). Along the first axis the voxels run from -5.5 to -5.5 + 11 × 1 =
// 5.5 mm, evenly about 0.
constexpr std::array<double, 3> kOrigin{-5.5, -7.0, 10.0};

// The phantom as make_oriented.py writes it, on its LPS grid.
std::uint16_t phantom(int i, int j, int k)
{
    if (i == 11 && j == 5 && k == 4)
        return 4095; // the patient's left
    if (i == 6 && j == 0 && k == 4)
        return 3000; // anterior
    if (i == 6 && j == 5 && k == 7)
        return 2000; // superior
    // The ramp below would give 1 here. With 0 at this corner and 4095 at the left mark, the
    // phantom spans the whole range that data are mapped onto, so a linear mapping of its lowest
    // and highest values leaves the voxels as written.
    if (i == 0 && j == 0 && k == 0)
        return 0;
    // Each ramp value occurs once: (1, 2, 3) holds 1 + 1 + 24 + 360 = 386, and no other voxel
    // does. The largest is 1 + 11 + 108 + 840 = 960, below the three bright marks, so placeOf()
    // can find a mark by its value alone.
    return std::uint16_t(1 + i + 12 * j + 120 * k);
}

// Where the voxel holding `value` is in the patient, in LPS millimetres.
std::array<double, 3> placeOf(const LoadedVolume& loaded, std::uint16_t value)
{
    const Volume& v = loaded.volume;
    for (int k = 0; k < v.z(); ++k)
        for (int j = 0; j < v.y(); ++j)
            for (int i = 0; i < v.x(); ++i)
                if (v.value(i, j, k) == value) {
                    const std::array<int, 3> index{i, j, k};
                    std::array<double, 3> mm = loaded.patient->origin;
                    // Index times spacing is added along each patient axis, with no direction
                    // matrix. That holds only for voxels in LPS order on straight axes, which is
                    // why the oblique rows return before they use this.
                    for (std::size_t d = 0; d < 3; ++d)
                        mm[d] += index[d] * double(v.spacing()[d]);
                    return mm;
                }
    // A value that is not found gives NaN, which near() treats as far from everything, so the
    // caller's check fails.
    return {NAN, NAN, NAN};
}

bool near(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    // The test is a negated less-than because comparisons with NaN are false: asking for a
    // difference of 1e-3 or more would let NaN pass as near.
    for (std::size_t d = 0; d < 3; ++d)
        if (!(std::fabs(a[d] - b[d]) < 1e-3))
            return false;
    return true;
}

QString text(const std::array<double, 3>& p)
{
    return QStringLiteral("(%1, %2, %3)").arg(p[0]).arg(p[1]).arg(p[2]);
}

} // namespace

class TestOrientedFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameVolumeInEveryOrder_data();
    void sameVolumeInEveryOrder();
    void aShearedTransformIsDropped();
    void damagedGeometryIsNoReport_data();
    void damagedGeometryIsNoReport();
};

void TestOrientedFiles::sameVolumeInEveryOrder_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("oblique");
    QTest::addColumn<QString>("unit");
    const auto row = [](const char* fixture, const char* code, bool oblique, const char* unit) {
        QTest::newRow(fixture) << QString::fromLatin1(fixture) << QString::fromLatin1(code)
                               << oblique << QString::fromLatin1(unit);
    };
    row("LPS.nii", "LPS", false, "");
    row("RAS.nii", "RAS", false, "");
    row("ASL.nii", "ASL", false, "");
    row("LAS.nii", "LAS", false, "");
    row("RAS-oblique.nii", "RAS", true, "");
    row("dicom-LPS", "LPS", false, "HU");
    row("dicom-RAS", "RAS", false, "HU");
    row("dicom-ASR", "ASR", false, "HU");
    row("dicom-LSA", "LSA", false, "HU");
    row("dicom-RAS-oblique", "RAS", true, "HU");
}

void TestOrientedFiles::sameVolumeInEveryOrder()
{
    QFETCH(QString, fixture);
    QFETCH(QString, code);
    QFETCH(bool, oblique);
    QFETCH(QString, unit);
    VolumeLoadResult result =
        VolumeLoader::load(VolumeChoice::file(kOriented + fixture), ResourceLocator{QStringList()});
    QVERIFY2(result.isLoaded(), qPrintable(result.explanation()));
    const LoadedVolume& loaded = *result.volume();
    QVERIFY(loaded.patient);
    QCOMPARE(loaded.patient->fileOrientation, code);
    QCOMPARE(loaded.intensities->unit, unit);

    const Volume& v = loaded.volume;
    const std::array<int, 3> extents{v.x(), v.y(), v.z()};
    QCOMPARE(extents, kExtents);
    for (std::size_t d = 0; d < 3; ++d)
        QVERIFY2(std::fabs(v.spacing()[d] - kSpacing[d]) < 1e-4f, qPrintable(QString::number(d)));
    for (int k = 0; k < v.z(); ++k)
        for (int j = 0; j < v.y(); ++j)
            for (int i = 0; i < v.x(); ++i)
                if (v.value(i, j, k) != phantom(i, j, k))
                    QFAIL(qPrintable(QStringLiteral("voxel (%1, %2, %3) holds %4, not %5")
                                         .arg(i)
                                         .arg(j)
                                         .arg(k)
                                         .arg(v.value(i, j, k))
                                         .arg(phantom(i, j, k))));

    const QString note = QStringLiteral("oblique by 12°: shown in its nearest axes");
    // Two truths are compared, so the note must appear for an oblique file and must be absent for
    // a straight one.
    QCOMPARE(loaded.intensities->text.contains(note), oblique);
    if (oblique) {
        QVERIFY(std::fabs(loaded.patient->obliqueDegrees - 12.0) < 0.01);
        return;
    }
    QCOMPARE(loaded.patient->obliqueDegrees, 0.0);
    // The marks where they were written: left, anterior, superior.
    const std::array<std::pair<std::uint16_t, std::array<double, 3>>, 4> marks = {{
        {0, kOrigin},
        {4095, {kOrigin[0] + 11 * 1.0, kOrigin[1] + 5 * 1.5, kOrigin[2] + 4 * 2.0}},
        {3000, {kOrigin[0] + 6 * 1.0, kOrigin[1], kOrigin[2] + 4 * 2.0}},
        {2000, {kOrigin[0] + 6 * 1.0, kOrigin[1] + 5 * 1.5, kOrigin[2] + 7 * 2.0}},
    }};
    // The mark 4095, for example, belongs at (-5.5 + 11, -7 + 7.5, 10 + 8) = (5.5, 0.5, 18).
    for (const auto& [value, mm] : marks)
        QVERIFY2(near(placeOf(loaded, value), mm),
                 qPrintable(QStringLiteral("%1 at %2, written at %3")
                                .arg(value)
                                .arg(text(placeOf(loaded, value)), text(mm))));
}

// A transform that is no orientation (ITK takes a MetaImage's as it is) is
// dropped with a word in the status bar: the voxels stay in the file's order.
void TestOrientedFiles::aShearedTransformIsDropped()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sheared.mha"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The matrix lists one axis after another. The second is (0.5, 1, 0), whose length is the root
    // of 1.25, about 1.118: the number the message below must name.
    file.write("ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\nElementSpacing = 1 1 1\n"
               "TransformMatrix = 1 0 0 0.5 1 0 0 0 1\nElementType = MET_UCHAR\n"
               "ElementDataFile = LOCAL\n");
    // The length is passed because the first byte is 0, where a plain C string would end.
    file.write(QByteArray("\0\1\2\3\4\5\6\7", 8));
    file.close();
    VolumeLoadResult result =
        VolumeLoader::load(VolumeChoice::file(path), ResourceLocator{QStringList()});
    QVERIFY2(result.isLoaded(), qPrintable(result.explanation()));
    QVERIFY(!result.volume()->patient);
    QVERIFY2(result.volume()->intensities->text.contains(QStringLiteral(
                 "orientation dropped, its axis 2 has a direction of length 1.118, not 1: "
                 "voxels in the file's index order")),
             qPrintable(result.volume()->intensities->text));
    // The bytes 0…7 in the file's index order, mapped onto 0…4095.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                QCOMPARE(result.volume()->volume.value(i, j, k),
                         std::uint16_t(std::lround((i + 2 * j + 4 * k) * 4095.0 / 7.0)));
}

// A reader taken over by its file may report any geometry: one that is no
// orientation is no report, and the rest of a good report is kept with the
// letters worked out from the direction, not taken from the reader.
void TestOrientedFiles::damagedGeometryIsNoReport_data()
{
    QTest::addColumn<QByteArray>("patient");
    QTest::addColumn<bool>("believed");
    QTest::addColumn<QString>("code");
    // In LPS axes the first column points to -x, the patient's right, the second to -y, anterior,
    // and the third to superior, hence RAS.
    QTest::newRow("RAS") << QByteArray(R"({"origin":[1,2,3],"direction":[-1,0,0,0,-1,0,0,0,1]})")
                         << true << QStringLiteral("RAS");
    // Without a patient member the report is still good: it describes a volume with no
    // orientation, and the code stays empty.
    QTest::newRow("none") << QByteArray() << true << QString();
    QTest::newRow("NaN as text") << QByteArray(
                                        R"({"origin":[1,2,3],"direction":["nan",0,0,0,1,0,0,0,1]})")
                                 << false << QString();
    QTest::newRow("origin of two")
        << QByteArray(R"({"origin":[1,2],"direction":[1,0,0,0,1,0,0,0,1]})") << false << QString();
    QTest::newRow("a zero column")
        << QByteArray(R"({"origin":[0,0,0],"direction":[0,0,0,0,1,0,0,0,1]})") << false
        << QString();
    // Taken row by row, the second column is (0.5, 0.866, 0). Its length is 1 but it stands at 60°
    // to the first, so a check of lengths alone would not catch it.
    QTest::newRow("sheared") << QByteArray(
                                    R"({"origin":[0,0,0],"direction":[1,0.5,0,0,0.866,0,0,0,1]})")
                             << false << QString();
    QTest::newRow("not an object") << QByteArray(R"([1,2,3])") << false << QString();
}

void TestOrientedFiles::damagedGeometryIsNoReport()
{
    QFETCH(QByteArray, patient);
    QFETCH(bool, believed);
    QFETCH(QString, code);
    // The text stops inside the volume object so that a patient member of whatever shape can be
    // added; the two braces appended later close the volume and the report.
    QByteArray report = R"({"volume":{"extents":[2,2,2],"spacing":[1,1,1],"sourceType":"int16",)"
                        R"("kind":"dataRange","low":0,"high":1,"reader":"NiftiImageIO",)"
                        R"("description":"","timePoints":1)";
    if (!patient.isEmpty())
        report += R"(,"patient":)" + patient;
    report += "}}";
    const std::optional<ReaderReport::Content> decoded = ReaderReport::decode(report);
    QCOMPARE(decoded.has_value(), believed);
    if (!decoded)
        return;
    const auto& patientSpace = std::get<ReaderReport::Volume>(*decoded).source.patient;
    QCOMPARE(patientSpace ? patientSpace->fileOrientation : QString(), code);
}

QTEST_GUILESS_MAIN(TestOrientedFiles)
#include "tst_oriented_files.moc"
