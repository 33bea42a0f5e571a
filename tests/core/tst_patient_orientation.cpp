#include "PatientOrientation.h"

#include <QTest>
#include <cmath>

// The nearest of the 48 axis-aligned orientations, as a table of
// directions (columns: the file's axes in LPS), and what the turn makes of a
// file's extents, indexes and origin.
using Direction = PatientOrientation::Direction;
Q_DECLARE_METATYPE(Direction)

namespace {

// Turned by `degrees` about the superior axis.
Direction aboutS(double degrees, const Direction& d)
{
    const double c = std::cos(degrees * M_PI / 180.0);
    const double s = std::sin(degrees * M_PI / 180.0);
    Direction out{};
    for (int col = 0; col < 3; ++col) {
        out[std::size_t(col)] = c * d[std::size_t(col)] - s * d[std::size_t(3 + col)];
        out[std::size_t(3 + col)] = s * d[std::size_t(col)] + c * d[std::size_t(3 + col)];
        out[std::size_t(6 + col)] = d[std::size_t(6 + col)];
    }
    return out;
}

} // namespace

class TestPatientOrientation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nearest_data();
    void nearest();
    void problems_data();
    void problems();
    void turnsExtentsAndOrigin();
};

void TestPatientOrientation::nearest_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QList<int>>("fileAxis"); // per turned axis
    QTest::addColumn<QList<bool>>("flipped");
    QTest::addColumn<double>("oblique");
    const Direction lps{1, 0, 0, 0, 1, 0, 0, 0, 1};
    QTest::newRow("LPS") << lps << "LPS" << QList{0, 1, 2} << QList{false, false, false} << 0.0;
    QTest::newRow("RAS") << Direction{-1, 0, 0, 0, -1, 0, 0, 0, 1} << "RAS" << QList{0, 1, 2}
                         << QList{true, true, false} << 0.0;
    // File axis 0 toward anterior, 1 superior, 2 left.
    QTest::newRow("ASL") << Direction{0, 0, 1, -1, 0, 0, 0, 1, 0} << "ASL" << QList{2, 0, 1}
                         << QList{false, true, false} << 0.0;
    QTest::newRow("LAS, left-handed") << Direction{1, 0, 0, 0, -1, 0, 0, 0, 1} << "LAS"
                                      << QList{0, 1, 2} << QList{false, true, false} << 0.0;
    QTest::newRow("IRP") << Direction{0, -1, 0, 0, 0, 1, -1, 0, 0} << "IRP" << QList{1, 2, 0}
                         << QList{true, false, true} << 0.0;
    QTest::newRow("LPS oblique by 12°")
        << aboutS(12, lps) << "LPS" << QList{0, 1, 2} << QList{false, false, false} << 12.0;
    QTest::newRow("LPS oblique by 0.5°")
        << aboutS(0.5, lps) << "LPS" << QList{0, 1, 2} << QList{false, false, false} << 0.5;
    QTest::newRow("by 50°: the axes swap")
        << aboutS(50, lps) << "PRS" << QList{1, 0, 2} << QList{true, false, false} << 40.0;
    // Axes 0 and 1 both nearest L (0.707 against 0.5): the per-axis choice
    // is no permutation. Three orders are equally good together; the first,
    // the identity, is taken, axis 1 going to P at 60°.
    QTest::newRow("degenerate: two axes nearest L")
        << Direction{0.70710678, 0.70710678, 0, -0.5, 0.5, -0.70710678, -0.5, 0.5, 0.70710678}
        << "LPS" << QList{0, 1, 2} << QList{false, false, false} << 60.0;
}

void TestPatientOrientation::nearest()
{
    QFETCH(Direction, direction);
    QFETCH(QString, code);
    QFETCH(QList<int>, fileAxis);
    QFETCH(QList<bool>, flipped);
    QFETCH(double, oblique);
    QVERIFY(!PatientOrientation::problem(direction));
    const PatientOrientation o = PatientOrientation::nearest(direction);
    QCOMPARE(o.code(), code);
    for (int a = 0; a < 3; ++a) {
        QCOMPARE(o.permutation().fileAxis(a), fileAxis[a]);
        QCOMPARE(o.permutation().flipped(a), flipped[a]);
    }
    QVERIFY2(std::fabs(o.obliqueDegrees() - oblique) < 1e-6,
             qPrintable(QString::number(o.obliqueDegrees())));
    QCOMPARE(o.permutation().isIdentity(), code == QLatin1String("LPS"));
    QCOMPARE(PatientOrientation::obliqueNote(o.obliqueDegrees()).isEmpty(), oblique <= 1.0);
}

void TestPatientOrientation::problems_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QString>("problem");
    QTest::newRow("NaN") << Direction{NAN, 0, 0, 0, 1, 0, 0, 0, 1}
                         << "its direction cosines hold a number that is not finite";
    QTest::newRow("a zero column")
        << Direction{0, 0, 0, 0, 1, 0, 0, 0, 1} << "its axis 1 has a direction of length 0, not 1";
    QTest::newRow("sheared") << Direction{1, 0.5, 0, 0, 0.8660254, 0, 0, 0, 1}
                             << "its axes 1 and 2 are not perpendicular (cosine 0.5)";
    QTest::newRow("two axes the same") << Direction{1, 1, 0, 0, 0, 0, 0, 0, 1}
                                       << "its axes 1 and 2 are not perpendicular (cosine 1)";
    QTest::newRow("six decimals of DICOM")
        << Direction{0.978148, -0.207912, 0, 0.207912, 0.978148, 0, 0, 0, 1.000001} << "";
}

void TestPatientOrientation::problems()
{
    QFETCH(Direction, direction);
    QFETCH(QString, problem);
    QCOMPARE(PatientOrientation::problem(direction).value_or(QString()), problem);
    if (!problem.isEmpty())
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PatientOrientation::nearest(direction));
}

// An ASL file of 4 × 3 × 2 voxels, spacing 1, 2, 3: turned it is 2 × 4 × 3
// (L from file z, P from file x backwards, S from file y), and its first
// voxel is the file's (3, 0, 0), which lies 3 mm anterior of the file's
// origin.
void TestPatientOrientation::turnsExtentsAndOrigin()
{
    const PatientOrientation o = PatientOrientation::nearest({0, 0, 1, -1, 0, 0, 0, 1, 0});
    const AxisPermutation& turn = o.permutation();
    const AxisPermutation::Extents file{4, 3, 2};
    QCOMPARE(turn.turned(file), (AxisPermutation::Extents{2, 4, 3}));
    QCOMPARE(turn.fileIndex({0, 0, 0}, file), (AxisPermutation::Extents{3, 0, 0}));
    QCOMPARE(turn.fileIndex({1, 3, 2}, file), (AxisPermutation::Extents{0, 2, 1}));
    // The walk reaches the same voxels in the file's x-fastest order.
    const AxisPermutation::Walk w = turn.walk(file);
    QCOMPARE(w.start, std::int64_t(3));
    QCOMPARE(w.start + 1 * w.step[0] + 3 * w.step[1] + 2 * w.step[2],
             std::int64_t(0 + 2 * 4 + 1 * 12));
    const PatientSpace space = o.patientSpace({10, 20, 30}, {1, 2, 3}, file);
    QCOMPARE(space.origin, (std::array<double, 3>{10, 20 - 3, 30}));
    QCOMPARE(space.fileOrientation, QStringLiteral("ASL"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             AxisPermutation({0, 0, 2}, {false, false, false}));
}

QTEST_GUILESS_MAIN(TestPatientOrientation)
#include "tst_patient_orientation.moc"
