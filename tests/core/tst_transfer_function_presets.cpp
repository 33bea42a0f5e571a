/*
 * Tests how transfer function presets move between three forms: points with coordinates as
 * fractions of the editor, the editor's whole-number point lists, and entries in an INI file. The
 * first half needs no file: it converts the built-in presets, hand-made points and editor lists
 * with toPointList() and fromPointList() and compares the results. The second half drives
 * TransferFunctionPresetStore on a path inside a temporary directory that init() replaces before
 * each run. Several of those tests open a second store, or a QSettings object, on the same path,
 * to see what was kept or to damage an entry.
 */
#include "EditorDefaults.h"
#include "FixedEditorSize.h"
#include "TransferFunction.h"
#include "TransferFunctionPresetStore.h"
#include "TransferFunctionPresets.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using Kind = TransferFunctionPreset::Kind;
using Points = TransferFunctionPreset::Points;
using PointList = TransferFunction::PointList;
using SaveResult = TransferFunctionPresetStore::SaveResult;

// QtTest keeps data columns as QVariant, so these types must be declared before addColumn() and
// QFETCH can use them.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(PointList)

namespace {

const Rgba kWhite{1, 1, 1, 1};
const Rgba kRed{1, 0, 0, 1};

// Tells whether the editor of this kind pins its points to half height. The built-in preset test
// compares this answer with the editor's own default constants, so the two cannot drift apart
// unnoticed.
bool restricted(Kind kind)
{
    return kind == Kind::Editor2D;
}

// Writes only the positions, such as "(0,0) (3,50)". Colours are left out, so a test that compares
// these strings says nothing about them.
QString describe(const PointList& list)
{
    QStringList parts;
    for (const TransferFunctionPoint& p : list)
        parts << QStringLiteral("(%1,%2)").arg(p.intX()).arg(p.intY());
    return parts.join(QLatin1Char(' '));
}

// Three valid points whose first colour carries the argument. Saving different values of red lets
// a test tell which of several saved presets it got back.
Points ramp(float red)
{
    return {{0, 0, {red, 0, 0, 1}}, {0.5, 0.25, {0, 1, 0, 1}}, {1, 1, kWhite}};
}

// Wraps ramp() in an optional so that QCOMPARE sees the type the store's lookups return. An absent
// preset then fails the comparison instead of being dereferenced.
std::optional<Points> stored(float red)
{
    return ramp(red);
}

} // namespace

// QtTest runs the private slots as tests, takes the rows for a test from the slot of the same name
// plus "_data", and calls init() itself. Renaming one of a pair without the other cuts the test
// off from its rows.
class TestTransferFunctionPresets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtInPresetsAreValidEditorLists_data();
    void builtInPresetsAreValidEditorLists();
    void conversionKeepsTheEditorsRules_data();
    void conversionKeepsTheEditorsRules();
    void anEditorListSurvivesTheRoundTrip_data();
    void anEditorListSurvivesTheRoundTrip();

    void init();
    void aSavedPresetIsListedAfterARestart();
    void savingUnderAUserNameReplacesIt();
    void deletingRemovesOnlyThatPreset();
    void builtInNamesCannotBeSavedOrDeleted_data();
    void builtInNamesCannotBeSavedOrDeleted();
    void eachEditorKindHasItsOwnPresets();
    void unreadableEntriesAreNotOffered();

private:
    // The same path throughout one test run, so stores opened one after another share their
    // contents; the next init() moves it to a new directory.
    QString iniPath() const { return dir_->filePath(QStringLiteral("presets.ini")); }
    std::unique_ptr<QTemporaryDir> dir_;
};

// --- Built-in presets -------------------------------------------------------

void TestTransferFunctionPresets::builtInPresetsAreValidEditorLists_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    // The rows come from the presets themselves, so a preset added to either kind is tested
    // without a change here.
    for (const Kind kind : {Kind::Editor2D, Kind::Editor3D})
        for (const TransferFunctionPreset& preset : TransferFunctionPresets::builtIn(kind))
            QTest::addRow("%s %s", restricted(kind) ? "2D" : "3D", qPrintable(preset.name))
                << kind << preset.name;
}

void TestTransferFunctionPresets::builtInPresetsAreValidEditorLists()
{
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    const TransferFunctionPreset* preset = TransferFunctionPresets::findBuiltIn(kind, name);
    // QVERIFY leaves the function on failure, so the dereferences below need no check of their
    // own.
    QVERIFY(preset);
    const FixedEditorSize size(kTransferFunctionEditorWidth, kTransferFunctionEditorHeight);
    const bool cantChangeOpacity = restricted(kind);
    QCOMPARE(cantChangeOpacity, kind == Kind::Editor2D ? kTransferFunction2DCantChangeOpacity
                                                       : kTransferFunction3DCantChangeOpacity);
    const PointList list = TransferFunctionPresets::toPointList(preset->points, size.width(),
                                                                size.height(), cantChangeOpacity);

    // Nothing is lost at the editor's own size, and the ends are the editor's.
    QCOMPARE(list.size(), preset->points.size());
    QCOMPARE(list.front().intX(), 0);
    QCOMPARE(list.back().intX(), int(kTransferFunctionEditorWidth));
    const int top = int(kTransferFunctionEditorHeight);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TransferFunctionPoint& p = list[i];
        QVERIFY(!p.x.isReal() && !p.y.isReal()); // the editor stores whole numbers
        // Strictly increasing: two points in the same column would fail as well as two in the
        // wrong order.
        if (i > 0)
            QVERIFY2(list[i - 1].intX() < p.intX(), qPrintable(describe(list)));
        QVERIFY(p.intY() >= 0 && p.intY() <= top);
        // With opacity locked, the height in the preset is ignored and each point sits at half the
        // editor's height, by integer division.
        if (cantChangeOpacity)
            QCOMPARE(p.intY(), top / 2);
        for (const float c : {p.color.r, p.color.g, p.color.b, p.color.a})
            QVERIFY(c >= 0 && c <= 1);
    }

    // The model's own rules accept every point where it is: moving it onto
    // itself changes nothing, and each point's colour is what the gradient
    // gives at its x.
    TransferFunction model(size, cantChangeOpacity);
    *model.points() = list;
    for (int i = 0; i < int(list.size()); ++i) {
        const TransferFunctionPoint& p = list[std::size_t(i)];
        QCOMPARE(model.movePoint(i, p.intX(), p.intY()), TransferFunction::EditResult::Unchanged);
        // The location is a fraction of the width, so x = 90 in an editor 360 wide would be asked
        // for as 0.25.
        const Rgba at = model.colorAtLocation(p.floatX() / size.width());
        QCOMPARE(at.r, p.color.r);
        QCOMPARE(at.g, p.color.g);
        QCOMPARE(at.b, p.color.b);
        // Opacity is expected from the point's height, not from the alpha in its colour: a point
        // at half height must give 0.5 whatever p.color.a holds.
        QCOMPARE(at.a, p.floatY() / size.height());
    }
    QCOMPARE(*model.points(), list);
}

void TestTransferFunctionPresets::conversionKeepsTheEditorsRules_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<float>("width");
    QTest::addColumn<bool>("cantChangeOpacity");
    QTest::addColumn<QString>("expected");

    // At width 300 and height 100 these land on x = 0, 90, 93, 297 and 300. The pair 0.3 and 0.31
    // is there to collide once the editor gets narrow.
    const Points crowded{{0, 0, kWhite},
                         {0.3, 0.5, kWhite},
                         {0.31, 0.5, kWhite},
                         {0.99, 0.5, kWhite},
                         {1, 1, kWhite}};
    QTest::newRow("wide enough") << crowded << 300.f << false
                                 << QStringLiteral("(0,0) (90,50) (93,50) (297,50) (300,100)");
    // At 10 pixels 0.3 and 0.31 meet at 3, and 0.99 lands on the last point.
    QTest::newRow("narrow drops what would meet")
        << crowded << 10.f << false << QStringLiteral("(0,0) (3,50) (10,100)");
    QTest::newRow("restricted heights")
        << crowded << 300.f << true << QStringLiteral("(0,50) (90,50) (93,50) (297,50) (300,50)");
    // The ends take the edges whatever they say; values outside 0…1 are clamped.
    const Points wild{{0.2, -1, kWhite}, {1.5, 0.5, kWhite}, {-0.5, 0.5, kWhite}, {0.4, 7, kWhite}};
    // The first point moves from 0.2 to x = 0 and the last from 0.4 to x = 300, with heights -1
    // and 7 clamped to 0 and 100. The middle ones clamp to 1 and 0, meet the ends and are dropped,
    // which leaves two points.
    QTest::newRow("outside the range")
        << wild << 300.f << false << QStringLiteral("(0,0) (300,100)");
}

void TestTransferFunctionPresets::conversionKeepsTheEditorsRules()
{
    QFETCH(Points, points);
    QFETCH(float, width);
    QFETCH(bool, cantChangeOpacity);
    QFETCH(QString, expected);
    // The height is fixed at 100, so the expected y values read as percentages of the point's
    // fraction.
    QCOMPARE(
        describe(TransferFunctionPresets::toPointList(points, width, 100.f, cantChangeOpacity)),
        expected);
}

void TestTransferFunctionPresets::anEditorListSurvivesTheRoundTrip_data()
{
    QTest::addColumn<PointList>("list");
    QTest::addColumn<bool>("cantChangeOpacity");
    QTest::newRow("default 3D") << TransferFunction::defaultPoints(360, 120, false) << false;
    QTest::newRow("default 2D") << TransferFunction::defaultPoints(360, 120, true) << true;
    // Points next to each other at 359 and 360 would merge if the conversion back were off by one
    // column, and heights 119 and 0 sit at or beside the limits.
    QTest::newRow("edited") << PointList{{0, 3, kRed},
                                         {7, 119, kWhite},
                                         {359, 0, {0.2f, 0.4f, 0.6f, 1}},
                                         {360, 120, kRed}}
                            << false;
}

void TestTransferFunctionPresets::anEditorListSurvivesTheRoundTrip()
{
    QFETCH(PointList, list);
    QFETCH(bool, cantChangeOpacity);
    // Both directions must use the same 360 × 120. A fraction such as 7/360 has no exact binary
    // form, so the way back has to land on 7 again and not on 6.
    const Points points = TransferFunctionPresets::fromPointList(list, 360, 120);
    QCOMPARE(TransferFunctionPresets::toPointList(points, 360, 120, cantChangeOpacity), list);
}

// --- The user's presets -----------------------------------------------------

void TestTransferFunctionPresets::init()
{
    // The assignment destroys the previous QTemporaryDir, which removes its directory, so no test
    // sees presets saved by an earlier one. QtTest skips the test function if the check below
    // fails.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestTransferFunctionPresets::aSavedPresetIsListedAfterARestart()
{
    {
        // This store lives in its own block so that it is gone before the next one opens the file,
        // as after a restart.
        TransferFunctionPresetStore store(iniPath());
        QCOMPARE(store.save(Kind::Editor3D, QStringLiteral("  Lungs "), ramp(0.5f)),
                 SaveResult::Added);
        QCOMPARE(store.save(Kind::Editor3D, QStringLiteral("Arteries"), ramp(1)),
                 SaveResult::Added);
    }
    TransferFunctionPresetStore store(iniPath());
    // "Lungs" was saved first and with spaces around it: names come back trimmed and in
    // alphabetical order, not in the order of saving.
    QCOMPARE(store.userPresetNames(Kind::Editor3D),
             (QStringList{QStringLiteral("Arteries"), QStringLiteral("Lungs")}));
    // User names are looked up without regard to case, and the colours must come back from the
    // file as the same floats.
    QCOMPARE(store.userPreset(Kind::Editor3D, QStringLiteral("lungs")), stored(0.5f));
    QCOMPARE(store.preset(Kind::Editor3D, QStringLiteral("Arteries")), stored(1));
}

void TestTransferFunctionPresets::savingUnderAUserNameReplacesIt()
{
    TransferFunctionPresetStore store(iniPath());
    QCOMPARE(store.save(Kind::Editor2D, QStringLiteral("mine"), ramp(0.1f)), SaveResult::Added);
    // "Mine" matches "mine", so the entry is replaced, and the list then shows the newer spelling.
    QCOMPARE(store.save(Kind::Editor2D, QStringLiteral("Mine"), ramp(0.9f)), SaveResult::Replaced);
    QCOMPARE(store.userPresetNames(Kind::Editor2D), QStringList{QStringLiteral("Mine")});
    QCOMPARE(
        TransferFunctionPresetStore(iniPath()).userPreset(Kind::Editor2D, QStringLiteral("mine")),
        stored(0.9f));
}

void TestTransferFunctionPresets::deletingRemovesOnlyThatPreset()
{
    TransferFunctionPresetStore store(iniPath());
    for (const char* name : {"a", "b", "c"})
        QCOMPARE(store.save(Kind::Editor3D, QString::fromLatin1(name), ramp(0)), SaveResult::Added);
    QVERIFY(store.remove(Kind::Editor3D, QStringLiteral("B")));
    // The first call already removed "b" through its other spelling, so a second one finds nothing
    // and returns false.
    QVERIFY(!store.remove(Kind::Editor3D, QStringLiteral("b")));
    const TransferFunctionPresetStore restarted(iniPath());
    QCOMPARE(restarted.userPresetNames(Kind::Editor3D),
             (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    QVERIFY(!restarted.preset(Kind::Editor3D, QStringLiteral("b")));
}

void TestTransferFunctionPresets::builtInNamesCannotBeSavedOrDeleted_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    // The three rows cover the ways a name may differ and still count as built in: not at all, in
    // case only, and by spaces around it.
    QTest::newRow("2D as spelt") << Kind::Editor2D << QStringLiteral("Viridis");
    QTest::newRow("2D other case") << Kind::Editor2D << QStringLiteral("cool to warm");
    QTest::newRow("3D padded") << Kind::Editor3D << QStringLiteral(" Bone ");
}

void TestTransferFunctionPresets::builtInNamesCannotBeSavedOrDeleted()
{
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    TransferFunctionPresetStore store(iniPath());
    QVERIFY(TransferFunctionPresets::isBuiltInName(kind, name));
    // Read before the attempts below, so that the later comparisons show that neither saving,
    // deleting nor editing the file changed what the name gives.
    const std::optional<Points> builtIn = store.preset(kind, name);
    QVERIFY(builtIn);
    QCOMPARE(store.save(kind, name, ramp(0.3f)), SaveResult::Refused);
    QVERIFY(!store.remove(kind, name));
    QCOMPARE(store.userPresetNames(kind), QStringList{});
    QCOMPARE(store.preset(kind, name), builtIn);
    // Nor can a hand-edited file smuggle one in.
    {
        QSettings file(iniPath(), QSettings::IniFormat);
        // A properly saved entry comes first, so the edit below changes its name alone. The points
        // stay readable, and only the name can be the reason it is not listed.
        QCOMPARE(store.save(kind, QStringLiteral("placeholder"), ramp(0)), SaveResult::Added);
        file.sync();
        const QString key =
            kind == Kind::Editor2D ? QStringLiteral("Editor2D") : QStringLiteral("Editor3D");
        // QSettings numbers array entries from 1 in the file, so this is the placeholder just
        // saved.
        file.setValue(QStringLiteral("TransferFunctionPresets/%1/1/name").arg(key), name);
        file.sync();
    }
    QCOMPARE(store.userPresetNames(kind), QStringList{});
    QCOMPARE(store.preset(kind, name), builtIn);
}

void TestTransferFunctionPresets::eachEditorKindHasItsOwnPresets()
{
    TransferFunctionPresetStore store(iniPath());
    QCOMPARE(store.save(Kind::Editor2D, QStringLiteral("Look"), ramp(0.2f)), SaveResult::Added);
    QCOMPARE(store.save(Kind::Editor3D, QStringLiteral("Look"), ramp(0.7f)), SaveResult::Added);
    // A built-in name of the other kind is free.
    QCOMPARE(store.save(Kind::Editor3D, QStringLiteral("Viridis"), ramp(0)), SaveResult::Added);
    QVERIFY(store.remove(Kind::Editor2D, QStringLiteral("Look")));
    QCOMPARE(store.userPresetNames(Kind::Editor2D), QStringList{});
    QCOMPARE(store.userPresetNames(Kind::Editor3D),
             (QStringList{QStringLiteral("Look"), QStringLiteral("Viridis")}));
    QCOMPARE(store.userPreset(Kind::Editor3D, QStringLiteral("Look")), stored(0.7f));
}

void TestTransferFunctionPresets::unreadableEntriesAreNotOffered()
{
    TransferFunctionPresetStore store(iniPath());
    QCOMPARE(store.save(Kind::Editor3D, QStringLiteral("good"), ramp(0)), SaveResult::Added);
    QCOMPARE(store.save(Kind::Editor3D, QStringLiteral("bad"), ramp(0)), SaveResult::Added);
    QCOMPARE(store.save(Kind::Editor3D, QStringLiteral("one point"), {}), SaveResult::Refused);
    {
        QSettings file(iniPath(), QSettings::IniFormat);
        // Entry 2 is "bad", the second one saved. Its text has twelve values, enough for two
        // points of six numbers, but one is nan; the entry must be skipped without taking "good"
        // with it.
        file.setValue(QStringLiteral("TransferFunctionPresets/Editor3D/2/points"),
                      QStringLiteral("0 0 1 1 1 1 1 nan 1 1 1 1"));
        file.sync();
    }
    QCOMPARE(store.userPresetNames(Kind::Editor3D), QStringList{QStringLiteral("good")});
    QVERIFY(!store.preset(Kind::Editor3D, QStringLiteral("bad")));
}

// Runs with a QCoreApplication and no GUI. The .moc file is included because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTransferFunctionPresets)
#include "tst_transfer_function_presets.moc"
