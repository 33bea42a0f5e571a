// The generator's edge, as the voxel grid samples it: the slopes taken at
// the voxel centres add up to the same wherever the boundary lies between
// two of them. A shallow surface's gradient across the grid's layers is that
// sum times its tilt, so a sum that changes with the boundary's sub-voxel
// position lights the surface differently at each layer (rings).

#include "Material.h"

#include <QTest>
#include <algorithm>
#include <cmath>

class TestMaterialEdge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sampledSlopesAddUpAlikeAtEveryOffset_data();
    void sampledSlopesAddUpAlikeAtEveryOffset();
};

void TestMaterialEdge::sampledSlopesAddUpAlikeAtEveryOffset_data()
{
    QTest::addColumn<double>("shell");
    QTest::addColumn<double>("interior");
    QTest::addColumn<double>("thickness");
    QTest::addColumn<double>("boundary"); // signed distance of the step
    QTest::addColumn<double>("step");     // the intensity it climbs
    QTest::newRow("a solid's surface") << 3250.0 << 3250.0 << 0.0 << 0.0 << 3250.0;
    QTest::newRow("a shell's inner step") << 3000.0 << 1100.0 << 8.0 << -8.0 << -1900.0;
}

void TestMaterialEdge::sampledSlopesAddUpAlikeAtEveryOffset()
{
    QFETCH(double, shell);
    QFETCH(double, interior);
    QFETCH(double, thickness);
    QFETCH(double, boundary);
    QFETCH(double, step);
    const Material material{shell, interior, thickness};
    // The slope towards the inside (falling d), by a central difference.
    const auto slope = [&](double d) {
        constexpr double h = 1.0e-4;
        return (material.density(d - h) - material.density(d + h)) / (2.0 * h);
    };
    double least = 1.0e30;
    double most = -1.0e30;
    for (int n = 0; n < 32; ++n) {
        const double offset = n / 32.0;
        double sum = 0.0;
        for (int k = -5; k <= 5; ++k)
            sum += slope(boundary + k + offset);
        least = std::min(least, sum);
        most = std::max(most, sum);
    }
    // Whatever the offset, the samples climb the whole step, to within 1 %;
    // a smoothstep over two voxels, for one, swings by more than a third of
    // it as the offset goes from 0 to 1.
    QVERIFY2(std::abs((least + most) / 2.0 - step) < 0.01 * std::abs(step),
             qPrintable(QStringLiteral("%1 to %2").arg(least).arg(most)));
    QVERIFY2(most - least < 0.01 * std::abs(step),
             qPrintable(QStringLiteral("%1 to %2").arg(least).arg(most)));
}

QTEST_APPLESS_MAIN(TestMaterialEdge)
#include "tst_material_edge.moc"
