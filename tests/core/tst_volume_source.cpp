#include "VolumeFixtures.h"

#include "DatasetSelection.h"
#include "FileChooser.h"
#include "NamedException.h"
#include "ResourceLocator.h"
#include "Volume.h"
#include "VolumeFormatError.h"
#include "VolumeSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <bzlib.h>

namespace {

QByteArray compress(const QByteArray& content)
{
    unsigned int size = static_cast<unsigned int>(content.size() + 1000);
    QByteArray out(qsizetype(size), '\0');
    BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(content.constData()),
                             static_cast<unsigned int>(content.size()), 9, 0, 0);
    out.resize(qsizetype(size));
    return out;
}

class FakeSelection : public DatasetSelection {
public:
    explicit FakeSelection(int index) : index_(index) {}
    int datasetIndex() const override { return index_; }
    void selectDatasetSilently(int index) override
    {
        index_ = index;
        ++silentSelections;
    }
    int silentSelections = 0;

private:
    int index_;
};

class FakeChooser : public FileChooser {
public:
    explicit FakeChooser(std::optional<QString> answer) : answer_(std::move(answer)) {}
    std::optional<QString> chooseVolumeFile() override
    {
        ++calls;
        return answer_;
    }
    int calls = 0;

private:
    std::optional<QString> answer_;
};

} // namespace

class TestVolumeSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void choosesTheSource_data();
    void choosesTheSource();
    void cancelSelectsSecondBuiltInSilently();
    void unreadableSourcesGiveFormatError_data();
    void unreadableSourcesGiveFormatError();
    void inflationFailureLeavesSelection();

private:
    QString write(const QString& name, const QByteArray& bytes);

    QTemporaryDir dir_;
    QByteArray beetle_;
    QByteArray tree_;
    QByteArray picked_;
};

QString TestVolumeSource::write(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(dir_.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

void TestVolumeSource::initTestCase()
{
    QVERIFY(dir_.isValid());
    beetle_ = volumeBlock(2, 2, 1, {1, 2, 3, 4});
    tree_ = volumeBlock(1, 1, 3, {9, 8, 7});
    picked_ = volumeBlock(3, 1, 1, {100, 200, 300});
    write(QStringLiteral("stagbeetle277x277x164.dat.bz2"), compress(beetle_));
    write(QStringLiteral("XMasTree.dat.bz2"), compress(tree_));
    write(QStringLiteral("picked.dat"), picked_);
    write(QStringLiteral("picked.dat.bz2"), compress(picked_));
    write(QStringLiteral("pickedbz2"), compress(picked_));
    write(QStringLiteral("compressed-but-named.dat"), compress(picked_));
}

void TestVolumeSource::choosesTheSource_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("chosen"); // empty: the chooser must not be asked
    QTest::addColumn<QString>("expect"); // "beetle", "tree", "picked" or "raw"
    QTest::newRow("0: first built-in") << 0 << QString() << "beetle";
    QTest::newRow("1: second built-in") << 1 << QString() << "tree";
    QTest::newRow("2: a .dat file as read") << 2 << "picked.dat" << "picked";
    QTest::newRow("2: a .dat.bz2 file inflated") << 2 << "picked.dat.bz2" << "picked";
    QTest::newRow("any path ending in bz2 is inflated") << 2 << "pickedbz2" << "picked";
    QTest::newRow("compressed content named .dat is not") << 2 << "compressed-but-named.dat"
                                                          << "raw";
    QTest::newRow("3: also a file") << 3 << "picked.dat" << "picked";
}

void TestVolumeSource::choosesTheSource()
{
    QFETCH(int, index);
    QFETCH(QString, chosen);
    QFETCH(QString, expect);
    FakeSelection selection(index);
    FakeChooser chooser(chosen.isEmpty() ? std::nullopt
                                         : std::optional(QDir(dir_.path()).filePath(chosen)));
    const VolumeSource::Block block =
        VolumeSource::read(selection, chooser, ResourceLocator({dir_.path()}));

    QCOMPARE(chooser.calls, chosen.isEmpty() ? 0 : 1);
    QCOMPARE(selection.datasetIndex(), index);
    QCOMPARE(selection.silentSelections, 0);
    QCOMPARE(block.origin, chosen.isEmpty() ? VolumeSource::Origin::BuiltIn
                                            : VolumeSource::Origin::ChosenFile);
    if (expect == QLatin1String("beetle"))
        QCOMPARE(block.bytes, beetle_);
    else if (expect == QLatin1String("tree"))
        QCOMPARE(block.bytes, tree_);
    else if (expect == QLatin1String("picked"))
        QCOMPARE(block.bytes, picked_);
    else
        QCOMPARE(block.bytes, compress(picked_));
}

void TestVolumeSource::cancelSelectsSecondBuiltInSilently()
{
    FakeSelection selection(2);
    FakeChooser chooser(std::nullopt);
    const VolumeSource::Block block =
        VolumeSource::read(selection, chooser, ResourceLocator({dir_.path()}));
    QCOMPARE(chooser.calls, 1);
    QCOMPARE(selection.datasetIndex(), 1);
    QCOMPARE(selection.silentSelections, 1);
    QCOMPARE(block.bytes, tree_);
    QCOMPARE(Volume::fromBlock(block.bytes).z(), 3);
}

void TestVolumeSource::unreadableSourcesGiveFormatError_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("resourceDir");
    QTest::newRow("missing file") << 2 << "no-such-file.dat" << QString();
    QTest::newRow("a folder") << 2 << "." << QString();
    QTest::newRow("empty .dat file") << 2 << "empty.dat" << QString();
    QTest::newRow("missing built-in") << 0 << QString() << "/nonexistent";
}

void TestVolumeSource::unreadableSourcesGiveFormatError()
{
    QFETCH(int, index);
    QFETCH(QString, chosen);
    QFETCH(QString, resourceDir);
    write(QStringLiteral("empty.dat"), {});
    FakeSelection selection(index);
    FakeChooser chooser(chosen.isEmpty() ? std::nullopt
                                         : std::optional(QDir(dir_.path()).filePath(chosen)));
    const VolumeSource::Block block = VolumeSource::read(
        selection, chooser, ResourceLocator({resourceDir.isEmpty() ? dir_.path() : resourceDir}));
    QVERIFY(block.bytes.isEmpty());
    QVERIFY_THROWS_EXCEPTION(VolumeFormatError, Volume::fromBlock(block.bytes));
}

void TestVolumeSource::inflationFailureLeavesSelection()
{
    const QByteArray good = compress(picked_);
    write(QStringLiteral("truncated.dat.bz2"), good.left(good.size() - 1));
    write(QStringLiteral("empty.dat.bz2"), {});
    for (const QString& name : {QStringLiteral("truncated.dat.bz2"), QStringLiteral("empty.dat.bz2")}) {
        FakeSelection selection(2);
        FakeChooser chooser(QDir(dir_.path()).filePath(name));
        QVERIFY_THROWS_EXCEPTION(
            NamedException, VolumeSource::read(selection, chooser, ResourceLocator({dir_.path()})));
        QCOMPARE(selection.datasetIndex(), 2);
        QCOMPARE(selection.silentSelections, 0);
    }
}

QTEST_GUILESS_MAIN(TestVolumeSource)
#include "tst_volume_source.moc"
