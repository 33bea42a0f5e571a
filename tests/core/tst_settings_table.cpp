/*
 * Checks the settings table, through its lookup functions, against expected values written out by
 * hand. A data-driven test compares kind, default, range, position and handler, with the setting's
 * name serving both as the label of the test row and as the key for the lookup. The other tests
 * compare the document order as a list of names, the titles of the pop-ups, and the lookup by
 * struct member. The test class holds no data, so each test fetches what it compares.
 */
#include "SettingsSet.h"

#include <QTest>
#include <initializer_list>

namespace {

QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    // Decoded as UTF-8 because the "…" in "Choose File…" takes three bytes; read as Latin-1 it
    // would become three characters.
    for (const char* name : list)
        result << QString::fromUtf8(name);
    return result;
}

} // namespace

// The settings as the table declares them, pinned here in literal form: the
// document file, the panel and the command line all take them from the
// table, so a change there shows here first.
class TestSettingsTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_data();
    void rows();
    void documentOrderIsAPermutation();
    void popUpItems();
    void fieldsReachTheirRows();
};

void TestSettingsTable::rows_data()
{
    using K = SettingDescriptor::Kind;
    using H = SettingHandler;
    QTest::addColumn<int>("kind");
    QTest::addColumn<float>("defaultValue");
    QTest::addColumn<float>("minimum");
    QTest::addColumn<float>("maximum");
    QTest::addColumn<int>("documentOrder");
    QTest::addColumn<int>("handler");
    // The typed parameters turn literals such as 0 and 200 into floats. QTest requires each
    // streamed value to have exactly its column's type, in the order the columns were added, so
    // the enums are cast to int as well.
    const auto row = [](const char* name, K kind, float def, float min, float max, int order, H h) {
        QTest::newRow(name) << int(kind) << def << min << max << order << int(h);
    };
    // Listed apart from document order: this first row has position 3, while position 0 belongs to
    // steps2DSlider. Together the rows use 0 to 20 once each.
    row("stepsize3DButton", K::Switch, 1, 0, 1, 3, H::StepSwitch);
    row("sliceSlider", K::Slider, 0.5f, 0, 1, 4, H::Redraw);
    row("steps2DSlider", K::Slider, 200, 1, 1000, 0, H::Redraw);
    row("offsetX2DSlider", K::Slider, 0, -1, 1, 5, H::Redraw);
    row("offsetY2DSlider", K::Slider, 0, -1, 1, 6, H::Redraw);
    row("zoom2DSlider", K::Slider, 1.8f, 0.25f, 10, 7, H::Redraw);
    row("steps3DSlider", K::Slider, 200, 10, 1000, 1, H::Steps3D);
    row("stepsize3DSlider", K::Slider, 1, 0.1f, 5, 2, H::Steps3D);
    row("latitudeSlider", K::Slider, 0, -180, 180, 8, H::Redraw);
    row("longitudeSlider", K::Slider, 0, -180, 180, 9, H::Redraw);
    row("orientationSlider", K::Slider, 0, -180, 180, 10, H::Redraw);
    row("offsetX3DSlider", K::Slider, 0, -2, 2, 11, H::Redraw);
    row("offsetY3DSlider", K::Slider, 0, -2, 2, 12, H::Redraw);
    row("zoom3DSlider", K::Slider, 45, 5, 120, 13, H::Redraw);
    // A pop-up's value is an item index, so its maximum is one less than its number of titles: 2
    // here, for the three directions that popUpItems() expects. Adding an item means changing both
    // places.
    row("directionPopUp", K::PopUp, 1, 0, 2, 14, H::Redraw);
    row("datasetPopUp", K::PopUp, 0, 0, 2, 15, H::Dataset);
    row("modusPopUp", K::PopUp, 1, 0, 1, 16, H::Mode);
    row("method2DPopUp", K::PopUp, 0, 0, 3, 17, H::Method2D);
    row("method3DPopUp", K::PopUp, 1, 0, 4, 18, H::Redraw);
    row("window2DLow", K::Value, 0, 0, 4095, 19, H::Redraw);
    row("window2DHigh", K::Value, 4095, 0, 4095, 20, H::Redraw);
}

void TestSettingsTable::rows()
{
    QFETCH(int, kind);
    QFETCH(float, defaultValue);
    QFETCH(float, minimum);
    QFETCH(float, maximum);
    QFETCH(int, documentOrder);
    QFETCH(int, handler);
    // The tag is the name given to newRow(), so a misspelt name there fails as a missing row.
    const SettingDescriptor* row = findSetting(QLatin1String(QTest::currentDataTag()));
    // A failed QVERIFY2 returns from the function, so the null pointer is not dereferenced below.
    QVERIFY2(row, "no row of that name");
    const SettingDescriptor& d = *row;
    QCOMPARE(int(d.kind), kind);
    // QCOMPARE allows floats a small relative tolerance, so values such as 1.8f need not match bit
    // for bit.
    QCOMPARE(d.defaultValue, defaultValue);
    QCOMPARE(d.minimum, minimum);
    QCOMPARE(d.maximum, maximum);
    QCOMPARE(d.documentOrder, documentOrder);
    QCOMPARE(int(d.handler), handler);
}

void TestSettingsTable::documentOrderIsAPermutation()
{
    // The order of the file, as literal names.
    const QStringList expected =
        names({"steps2DSlider",   "steps3DSlider",   "stepsize3DSlider",  "stepsize3DButton",
               "sliceSlider",     "offsetX2DSlider", "offsetY2DSlider",   "zoom2DSlider",
               "latitudeSlider",  "longitudeSlider", "orientationSlider", "offsetX3DSlider",
               "offsetY3DSlider", "zoom3DSlider",    "directionPopUp",    "datasetPopUp",
               "modusPopUp",      "method2DPopUp",   "method3DPopUp",     "window2DLow",
               "window2DHigh"});
    QStringList ordered;
    for (const SettingDescriptor* d : settingsInDocumentOrder()) {
        QVERIFY(d);
        ordered << d->key();
    }
    // Comparing whole lists also catches a missing, repeated or additional setting, which rows()
    // cannot see because it looks up only the names it knows.
    QCOMPARE(ordered, expected);
}

void TestSettingsTable::popUpItems()
{
    const auto items = [](const char* name) {
        QStringList titles;
        for (const char* title : findSetting(QLatin1String(name))->items)
            titles << QString::fromUtf8(title);
        return titles;
    };
    QCOMPARE(items("modusPopUp"), names({"2D", "3D"}));
    QCOMPARE(items("datasetPopUp"), names({"Stag beetle", "Christmas tree", "Choose File…"}));
    QCOMPARE(items("directionPopUp"),
             names({"Front (x and z)", "Top (x and y)", "Side (y and z)"}));
    QCOMPARE(items("method2DPopUp"),
             names({"Slice", "Maximum intensity", "Average intensity", "Compositing"}));
    QCOMPARE(items("method3DPopUp"),
             names({"Compositing", "Shaded compositing", "Maximum intensity", "Average intensity",
                    "Isosurface"}));
    // A setting that is not a pop-up has an empty item list.
    QVERIFY(findSetting(QStringLiteral("zoom3DSlider"))->items.empty());
}

void TestSettingsTable::fieldsReachTheirRows()
{
    // Goes from a struct member to its row and compares the row's name as text, which would expose
    // a member tied to another setting's row.
    QCOMPARE(QByteArray(setting(&SettingsSet::zoom3DSlider).name), QByteArray("zoom3DSlider"));
    QCOMPARE(QByteArray(setting(&SettingsSet::stepsize3DButton).name),
             QByteArray("stepsize3DButton"));
    QCOMPARE(QByteArray(setting(&SettingsSet::method3DPopUp).name), QByteArray("method3DPopUp"));
    // Names are matched with regard to case: the lower-case "d" and "s" are enough for no row to
    // be found.
    QVERIFY(!findSetting(QStringLiteral("zoom3dslider")));
}

QTEST_GUILESS_MAIN(TestSettingsTable)
#include "tst_settings_table.moc"
