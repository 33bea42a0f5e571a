#include "AnnouncedImage.h"
#include "IntensityMapping.h"

#include <QTest>
#include <cmath>
#include <limits>

class TestIntensityMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void maps_data();
    void maps();
    void text_data();
    void text();
    void memoryOfAnnouncedImages_data();
    void memoryOfAnnouncedImages();
};

void TestIntensityMapping::maps_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("mapped");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("bottom") << -1024.0 << 3071.0 << -1024.0 << 0;
    QTest::newRow("top") << -1024.0 << 3071.0 << 3071.0 << 4095;
    // The range is 3071 − (−1024) = 4095 wide, so one source unit is one output step and 0 lands
    // on 0 + 1024 = 1024.
    QTest::newRow("one step of 4095") << -1024.0 << 3071.0 << 0.0 << 1024;
    QTest::newRow("below: clamped") << -1024.0 << 3071.0 << -5000.0 << 0;
    QTest::newRow("above: clamped") << -1024.0 << 3071.0 << 1e30 << 4095;
    // 0.5 · 4095 / 1 = 2047.5: half rounds up.
    QTest::newRow("half rounds up") << 0.0 << 1.0 << 0.5 << 2048;
    // The scale is 1 here, and 2047.4999 + 0.5 = 2047.9999 still floors to 2047.
    QTest::newRow("just below half") << 0.0 << 4095.0 << 2047.4999 << 2047;
    QTest::newRow("as stored keeps the value") << 0.0 << 4095.0 << 1234.0 << 1234;
    QTest::newRow("NaN") << 0.0 << 1.0 << std::nan("") << 0;
    QTest::newRow("+inf") << 0.0 << 1.0 << inf << 4095;
    QTest::newRow("-inf") << 0.0 << 1.0 << -inf << 0;
    // The width high − low is zero here, so the formula would divide by zero; the rule is that
    // such data maps to 0.
    QTest::newRow("constant data") << 7.0 << 7.0 << 7.0 << 0;
}

void TestIntensityMapping::maps()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, value);
    QFETCH(int, mapped);
    const IntensityMapping m(QStringLiteral("float64"), IntensityMapping::Kind::DataRange, low,
                             high);
    QCOMPARE(int(m.map(value)), mapped);
}

void TestIntensityMapping::text_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("text");
    QTest::newRow("int16 data range")
        << "int16" << int(IntensityMapping::Kind::DataRange) << -1024.0 << 3071.0
        << QStringLiteral("int16 −1024…3071 → 0…4095");
    // Data kept as stored names its own range (here given as low and high);
    // its mapping's range stays 0…4095.
    QTest::newRow("as stored, the data's own range")
        << "uint8" << int(IntensityMapping::Kind::AsStored) << 3.0 << 250.0
        << QStringLiteral("uint8 3…250 → 3…250 (as stored)");
    QTest::newRow("as stored, no range known")
        << "uint16" << -1 << 0.0 << 4095.0 << QStringLiteral("uint16 0…4095 → 0…4095 (as stored)");
    QTest::newRow("window") << "int16" << int(IntensityMapping::Kind::Window) << -160.0 << 240.0
                            << QStringLiteral("int16 −160…240 → 0…4095 (window)");
    QTest::newRow("float32 values in their shortest form")
        << "float32" << int(IntensityMapping::Kind::DataRange) << double(0.1f) << double(2.5f)
        << QStringLiteral("float32 0.1…2.5 → 0…4095");
    QTest::newRow("float64") << "float64" << int(IntensityMapping::Kind::DataRange) << -0.1 << 1e20
                             << QStringLiteral("float64 −0.1…1e+20 → 0…4095");
}

void TestIntensityMapping::text()
{
    QFETCH(QString, type);
    QFETCH(int, kind);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, text);
    // Kind −1: the mapping a report of another process makes without the
    // data's range.
    const IntensityMapping m = kind == int(IntensityMapping::Kind::AsStored)
                                   ? IntensityMapping::asStored(type, low, high)
                                   : IntensityMapping(type,
                                                      kind < 0 ? IntensityMapping::Kind::AsStored
                                                               : IntensityMapping::Kind(kind),
                                                      low, high);
    QCOMPARE(m.text(), text);
    if (m.kind() == IntensityMapping::Kind::AsStored) {
        QCOMPARE(m.low(), 0.0);
        QCOMPARE(m.high(), 4095.0);
        QCOMPARE(m.map(200.0), 200);
    }
}

void TestIntensityMapping::memoryOfAnnouncedImages_data()
{
    QTest::addColumn<QList<quint64>>("extents");
    QTest::addColumn<bool>("alone");  // the reader reads the first volume alone
    QTest::addColumn<bool>("copies"); // the reader reads into a buffer of its own
    QTest::addColumn<unsigned>("components");
    QTest::addColumn<quint64>("bytes");
    const quint64 most = std::numeric_limits<quint64>::max();
    // int16 components: 2 bytes read and 2 made a voxel.
    QTest::newRow("3D") << QList<quint64>{10, 20, 30} << false << false << 1u << quint64(6000 * 4);
    QTest::newRow("4D read alone")
        << QList<quint64>{10, 20, 30, 5} << true << false << 1u << quint64(6000 * 4);
    QTest::newRow("4D read whole") << QList<quint64>{10, 20, 30, 5} << false << false << 1u
                                   << quint64(6000 * 4 + 6000 * 5 * 2);
    QTest::newRow("a reader's own copy")
        << QList<quint64>{10, 20, 30} << true << true << 1u << quint64(6000 * 4 + 6000 * 2);
    QTest::newRow("a reader's own copy of all it reads")
        << QList<quint64>{10, 20, 30, 5} << false << true << 1u
        << quint64(6000 * 4 + 2 * 6000 * 5 * 2);
    // Every component is read; one voxel is made of them.
    QTest::newRow("components") << QList<quint64>{10, 20, 30} << false << false << 3u
                                << quint64(6000 * 3 * 2 + 6000 * 2);
    QTest::newRow("saturates, never wraps")
        << QList<quint64>{65535, 65535, 65535, most / 2} << false << true << 4u << most;
}

void TestIntensityMapping::memoryOfAnnouncedImages()
{
    QFETCH(QList<quint64>, extents);
    QFETCH(bool, alone);
    QFETCH(bool, copies);
    QFETCH(unsigned, components);
    QFETCH(quint64, bytes);
    AnnouncedImage image;
    image.extents.assign(extents.begin(), extents.end());
    image.pixelType = QStringLiteral("scalar");
    image.componentType = QStringLiteral("int16");
    image.componentSize = 2;
    image.readsFirstVolumeAlone = alone;
    image.readerCopies = copies;
    image.components = components;
    QCOMPARE(image.bytesToRead(2), bytes);
}

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included after
// it.
QTEST_GUILESS_MAIN(TestIntensityMapping)
#include "tst_intensity_mapping.moc"
