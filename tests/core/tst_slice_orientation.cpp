// The plain logic of showing a volume in patient space: which edge of each
// 2D view lies toward which side of the patient, the pop-up's titles, the
// 3D marker at the default and turned angles, and the readout in RAS
// millimetres and the file's units.

#include "EdgeLetters.h"
#include "OrientationMarker.h"
#include "PatientReadout.h"
#include "SliceOrientation.h"
#include "SliceQuad.h"
#include "ViewNavigation.h"
#include "ViewingDirection.h"
#include "Volume.h"
#include "VolumeFixtures.h"

#include <QTest>
#include <cmath>

namespace {

PatientView patientSpace(bool neurological)
{
    return {true, neurological ? PatientView::Convention::Neurological
                               : PatientView::Convention::Radiological};
}

// The letter pointing the way `axis` of the view runs, x right and y up on
// screen, given by the cross product of the image's two axes: the
// direction toward the viewer is right × up.
QString towardViewer(int direction, bool neurological)
{
    const EdgeLetters e = EdgeLetters::of(direction, patientSpace(neurological));
    // Unit vectors of the LPS letters.
    const auto vectorOf = [](const QString& letter) {
        const QString high = QStringLiteral("LPS");
        const QString low = QStringLiteral("RAI");
        std::array<int, 3> v{};
        if (const qsizetype a = high.indexOf(letter); a >= 0)
            v[std::size_t(a)] = 1;
        if (const qsizetype a = low.indexOf(letter); a >= 0)
            v[std::size_t(a)] = -1;
        return v;
    };
    const auto r = vectorOf(e.right);
    const auto u = vectorOf(e.top);
    const std::array<int, 3> c = {r[1] * u[2] - r[2] * u[1], r[2] * u[0] - r[0] * u[2],
                                  r[0] * u[1] - r[1] * u[0]};
    for (int a = 0; a < 3; ++a)
        if (c[std::size_t(a)] != 0)
            return EdgeLetters::letter(a, c[std::size_t(a)] > 0);
    return {};
}

// 4 × 2 × 3 voxels holding x + 10·y + 100·z.
Volume numberedVolume()
{
    std::vector<std::uint16_t> voxels;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                voxels.push_back(std::uint16_t(x + 10 * y + 100 * z));
    Volume v = Volume::fromBlock(volumeBlock(4, 2, 3, voxels));
    v.setSpacing({0.5f, 2.0f, 3.0f});
    return v;
}

SliceQuad::Input square(int direction)
{
    SliceQuad::Input in;
    in.w = 400;
    in.h = 400;
    in.direction = direction;
    in.volume = numberedVolume().statistics();
    return in;
}

// The pixel centre whose image coordinates are (s, t), on a quad that
// covers the image's unit square.
QPointF pixelAt(const SliceQuad::Input& in, double s, double t)
{
    const SliceQuad q = SliceQuad::compute(in);
    const auto& a = q.vertices[0];
    const auto& b = q.vertices[2];
    return {a.x + (s - a.s) / (b.s - a.s) * (b.x - a.x),
            a.y + (t - a.t) / (b.t - a.t) * (b.y - a.y)};
}

} // namespace

class TestSliceOrientation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void edgeLetters_data();
    void edgeLetters();
    void everyViewFacesTheWayItsTitleSays_data();
    void everyViewFacesTheWayItsTitleSays();
    void indexOrderKeepsTheTable();
    void markerAtTheDefaultIsAFrontView();
    void markerTurnsWithTheLongitude();
    void readoutInPatientSpace_data();
    void readoutInPatientSpace();
    void sourceValues_data();
    void sourceValues();
};

void TestSliceOrientation::edgeLetters_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("neurological");
    QTest::addColumn<QString>("letters"); // left, right, top, bottom
    QTest::newRow("coronal, radiological") << 0 << false << "RLSI";
    QTest::newRow("axial, radiological") << 1 << false << "RLAP";
    QTest::newRow("sagittal, radiological") << 2 << false << "APSI";
    QTest::newRow("coronal, neurological") << 0 << true << "LRSI";
    QTest::newRow("axial, neurological") << 1 << true << "LRAP";
    QTest::newRow("sagittal, neurological") << 2 << true << "APSI";
    // Outside the table: as the fallback samples.
    QTest::newRow("index 7, radiological") << 7 << false << "RLAP";
}

void TestSliceOrientation::edgeLetters()
{
    QFETCH(int, direction);
    QFETCH(bool, neurological);
    QFETCH(QString, letters);
    const EdgeLetters e = EdgeLetters::of(direction, patientSpace(neurological));
    QCOMPARE(e.left + e.right + e.top + e.bottom, letters);
}

void TestSliceOrientation::everyViewFacesTheWayItsTitleSays_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("neurological");
    QTest::addColumn<QString>("viewer"); // the patient side the viewer is on
    QTest::addColumn<QString>("title");
    QTest::newRow("coronal, radiological") << 0 << false << "A"
                                           << "Coronal from the front";
    QTest::newRow("axial, radiological") << 1 << false << "I"
                                         << "Axial from below";
    QTest::newRow("sagittal, radiological") << 2 << false << "L"
                                            << "Sagittal from the left";
    QTest::newRow("coronal, neurological") << 0 << true << "P"
                                           << "Coronal from behind";
    QTest::newRow("axial, neurological") << 1 << true << "S"
                                         << "Axial from above";
    QTest::newRow("sagittal, neurological") << 2 << true << "L"
                                            << "Sagittal from the left";
}

void TestSliceOrientation::everyViewFacesTheWayItsTitleSays()
{
    QFETCH(int, direction);
    QFETCH(bool, neurological);
    QFETCH(QString, viewer);
    QFETCH(QString, title);
    // The letters give a right-handed view from that side...
    QCOMPARE(towardViewer(direction, neurological), viewer);
    // ...and the projections walk from it: the viewer is on the high side
    // of the depth axis exactly when its letter is L, P or S.
    const SliceOrientation o = SliceOrientation::of(direction, patientSpace(neurological));
    QCOMPARE(o.fromHighSide, QStringLiteral("LPS").contains(viewer));
    QCOMPARE(SliceOrientation::patientTitles(
                 patientSpace(neurological).convention)[std::size_t(direction)],
             title);
}

void TestSliceOrientation::indexOrderKeepsTheTable()
{
    for (int direction = -1; direction <= ViewingDirection::kCount; ++direction)
        for (bool neurological : {false, true}) {
            const PatientView indexOrder{false, patientSpace(neurological).convention};
            const SliceOrientation o = SliceOrientation::of(direction, indexOrder);
            QVERIFY(!o.flipAcross && !o.flipUp);
            QCOMPARE(o.fromHighSide, ViewingDirection::of(direction).fromHighSide);
            QCOMPARE(EdgeLetters::of(direction, indexOrder), EdgeLetters{});
        }
}

void TestSliceOrientation::markerAtTheDefaultIsAFrontView()
{
    // Farthest first: anterior faces the viewer, so it comes last.
    const auto arrows = OrientationMarker::arrows(0, 0, 0);
    QString order;
    for (const auto& a : arrows)
        order += a.letter;
    QCOMPARE(order.back(), QLatin1Char('A'));
    for (const auto& a : arrows) {
        const QPointF expected = a.letter == QLatin1Char('R')   ? QPointF(-1, 0)
                                 : a.letter == QLatin1Char('S') ? QPointF(0, 1)
                                                                : QPointF(0, 0);
        QVERIFY2(std::abs(a.x - expected.x()) < 1e-9 && std::abs(a.y - expected.y()) < 1e-9,
                 qPrintable(QString(a.letter)));
    }
}

void TestSliceOrientation::markerTurnsWithTheLongitude()
{
    // A turn of 90° about the screen's vertical brings the patient's right
    // side toward the viewer (its arrow was pointing left) and sends
    // anterior to the right; superior stays up.
    for (const auto& a : OrientationMarker::arrows(0, 90, 0)) {
        if (a.letter == QLatin1Char('R'))
            QVERIFY(std::abs(a.depth - 1) < 1e-9);
        if (a.letter == QLatin1Char('A'))
            QVERIFY(std::abs(a.x - 1) < 1e-9);
        if (a.letter == QLatin1Char('S'))
            QVERIFY(std::abs(a.y - 1) < 1e-9);
    }
}

void TestSliceOrientation::readoutInPatientSpace_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("neurological");
    QTest::addColumn<double>("s"); // image coordinates of the pixel
    QTest::addColumn<double>("t");
    QTest::addColumn<QString>("expected");
    // Origin (10, −20, 30) LPS, spacing 0.5, 2, 3: voxel (i, j, k) lies at
    // R −(10 + 0.5 i), A 20 − 2 j, S 30 + 3 k. The slice is at depth 0.5.
    const QString m = QStringLiteral("\u2212");
    // Axial from below: the image's left is the patient's right (x = 0),
    // its top anterior (y = 0); k = 1 at the middle.
    QTest::newRow("axial, radiological, upper left")
        << 1 << false << 0.1 << 0.9
        << QStringLiteral("Voxel x 0, y 0, z 1 at R %1.0 A 20.0 S 33.0 mm: 100 (source 24.4)")
               .arg(m + QStringLiteral("10"));
    // Neurological: the image's left is the patient's left (x = 3).
    QTest::newRow("axial, neurological, upper left")
        << 1 << true << 0.1 << 0.9
        << QStringLiteral("Voxel x 3, y 0, z 1 at R %1.5 A 20.0 S 33.0 mm: 103 (source 25.2)")
               .arg(m + QStringLiteral("11"));
    // The sagittal view's left is anterior (y = 0), its bottom inferior.
    QTest::newRow("sagittal, lower left")
        << 2 << false << 0.1 << 0.1
        << QStringLiteral("Voxel x 2, y 0, z 0 at R %1.0 A 20.0 S 30.0 mm: 2 (source 0.5)")
               .arg(m + QStringLiteral("11"));
}

void TestSliceOrientation::readoutInPatientSpace()
{
    QFETCH(int, direction);
    QFETCH(bool, neurological);
    QFETCH(double, s);
    QFETCH(double, t);
    QFETCH(QString, expected);
    PatientSpace patient;
    patient.origin = {10, -20, 30};
    SourceIntensities source;
    source.range = {0, 1000};
    ViewNavigation::ReadoutContext context;
    context.orientation = SliceOrientation::of(direction, patientSpace(neurological));
    context.patient = &patient;
    context.source = &source;
    const SliceQuad::Input view = square(direction);
    QCOMPARE(ViewNavigation::readout(numberedVolume(), view, 0, 0.5f, pixelAt(view, s, t), context),
             expected);
}

void TestSliceOrientation::sourceValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CT's lowest") << 0.0 << -1024.0 << 3071.0 << "HU"
                                 << "\u22121024.0 HU";
    QTest::newRow("CT's highest") << 4095.0 << -1024.0 << 3071.0 << "HU"
                                  << "3071.0 HU";
    QTest::newRow("water") << 1024.0 << -1024.0 << 3071.0 << "HU"
                           << "0.0 HU";
    QTest::newRow("no unit, a mean") << 2047.5 << 0.0 << 1.0 << ""
                                     << "source 0.5";
    QTest::newRow("rounds to no negative zero") << 1023.99 << -1024.0 << 3071.0 << "HU"
                                                << "0.0 HU";
}

void TestSliceOrientation::sourceValues()
{
    QFETCH(double, value);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    SourceIntensities source;
    source.range = {low, high};
    source.unit = unit;
    QCOMPARE(PatientReadout::sourceValue(value, source), expected);
}

QTEST_APPLESS_MAIN(TestSliceOrientation)
#include "tst_slice_orientation.moc"
