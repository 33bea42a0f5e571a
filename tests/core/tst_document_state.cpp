/*
 * Two table-driven tests check the rules behind an undo step. One builds a document state, copies
 * it, edits the copy and asks whether the two still count as the same; the other hands two point
 * lists to the naming function and compares the text it returns. The rows hold callables and whole
 * lists as data, so a case is added by adding a row, and the test bodies stay free of special
 * cases.
 */
#include "DocumentState.h"
#include "UndoStepName.h"

#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using PointList = TransferFunction::PointList;
using Change = std::function<void(DocumentState&)>;

// Takes whole-number coordinates; rows that need a real one use PointCoordinate::fromReal instead.
TransferFunctionPoint point(int x, int y, Rgba colour)
{
    return {PointCoordinate(x), PointCoordinate(y), colour};
}

const Rgba kRed{1, 0, 0, 1};
const Rgba kGreen{0, 1, 0, 1};
const Rgba kBlue{0, 0, 1, 1};

// Three points, as an editor holds them after a few edits.
PointList three()
{
    return {point(0, 0, kRed), point(50, 100, kGreen), point(100, 50, kBlue)};
}

// One list has three points and the other two, so exchanging them cannot go unnoticed.
DocumentState someState()
{
    return {SettingsSet{}, three(), {point(0, 0, kBlue), point(100, 100, kRed)}};
}

} // namespace

// QTest columns keep their values by meta-type, so both aliases are registered. The macro has to
// stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(PointList)

// What an undo step compares and how it is named, without a window: a
// change is a step only if it differs bit for bit, and the name follows from
// which points changed.
class TestDocumentState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot ending in _data first, then calls the slot of the same name once for
    // each row it added.
    void sameAs_data();
    void sameAs();
    void pointEditName_data();
    void pointEditName();
};

void TestDocumentState::sameAs_data()
{
    // `start` makes both sides, `change` then edits one of them.
    QTest::addColumn<Change>("start");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("same");
    // Declared as Change, not auto: a row value must have exactly its column's type, and a bare
    // lambda has a type of its own.
    const Change none = [](DocumentState&) {};
    // Puts a NaN both in a setting and in a point coordinate. NaN == NaN is false, so a plain
    // comparison would call even an untouched copy different.
    const Change nans = [](DocumentState& s) {
        s.settings.latitudeSlider = std::numeric_limits<float>::quiet_NaN();
        s.points2D[0].y = PointCoordinate::fromReal(std::nan(""));
    };
    QTest::newRow("untouched") << none << none << true;
    // A NaN restored is the NaN stored: otherwise every step after it would
    // look like an edit.
    QTest::newRow("NaNs on both sides") << nans << none << true;
    QTest::newRow("NaN on one side") << none << nans << false;
    // -0.f == 0.f is true, so only a comparison of the bits can tell the two zeros apart.
    QTest::newRow("negative zero")
        << none << Change([](DocumentState& s) { s.settings.offsetX2DSlider = -0.f; }) << false;
    // The smallest step a float can take upwards; a comparison with a tolerance would miss it.
    QTest::newRow("next float") << none << Change([](DocumentState& s) {
        s.settings.zoom3DSlider = std::nextafter(s.settings.zoom3DSlider, 1000.f);
    }) << false;
    QTest::newRow("pop-up index") << none
                                  << Change([](DocumentState& s) { s.settings.directionPopUp = 2; })
                                  << false;
    // A document's real 0 is written back as a real, the editor's 0 as a
    // whole number.
    QTest::newRow("whole zero become real")
        << none << Change([](DocumentState& s) { s.points2D[0].x = PointCoordinate::fromReal(0); })
        << false;
    QTest::newRow("last 3D point's opacity")
        << none << Change([](DocumentState& s) { s.points3D.back().color.a = 0.5f; }) << false;
    QTest::newRow("3D point added")
        << none << Change([](DocumentState& s) { s.points3D.push_back(point(60, 60, kGreen)); })
        << false;
    QTest::newRow("points of the modes swapped")
        << none << Change([](DocumentState& s) { std::swap(s.points2D, s.points3D); }) << false;
}

void TestDocumentState::sameAs()
{
    QFETCH(Change, start);
    QFETCH(Change, change);
    QFETCH(bool, same);
    DocumentState before = someState();
    // Must run before the copy, so that both sides carry what it sets.
    start(before);
    DocumentState after = before;
    change(after);
    QCOMPARE(before.sameAs(after), same);
    // The answer may not depend on which side is asked.
    QCOMPARE(after.sameAs(before), same);
}

void TestDocumentState::pointEditName_data()
{
    QTest::addColumn<PointList>("before");
    QTest::addColumn<PointList>("after");
    QTest::addColumn<QString>("name");
    // Each call edits a fresh copy of the three points, so no row sees another's changes.
    const auto with = [](const std::function<void(PointList&)>& edit) {
        PointList list = three();
        edit(list);
        return list;
    };
    const QString insert = QStringLiteral("Insert Point");
    const QString erase = QStringLiteral("Erase Point");
    const QString move = QStringLiteral("Move Point");
    const QString colour = QStringLiteral("Change Color");
    const QString whole = QStringLiteral("Change Transfer Function");
    QTest::newRow("insert in the middle")
        << three() << with([](PointList& l) { l.insert(l.begin() + 1, point(25, 10, kRed)); })
        << insert;
    QTest::newRow("insert at the end")
        << three() << with([](PointList& l) { l.push_back(point(120, 0, kRed)); }) << insert;
    QTest::newRow("first into none") << PointList{} << PointList{point(1, 2, kRed)} << insert;
    // Every remaining point shifts down one index: (50, 100) now stands where (0, 0) was.
    // Comparing index by index would find changes everywhere, yet the name must still be the erase
    // one.
    QTest::newRow("erase the first")
        << three() << with([](PointList& l) { l.erase(l.begin()); }) << erase;
    QTest::newRow("erase the last") << three() << with([](PointList& l) { l.pop_back(); }) << erase;
    QTest::newRow("move one") << three() << with([](PointList& l) { l[1].y = 90; }) << move;
    QTest::newRow("recolour one") << three() << with([](PointList& l) { l[2].color = kRed; })
                                  << colour;
    // The same point goes from x 50 to 60 and from green to blue. Neither the move nor the colour
    // name covers both, so the general name is expected.
    QTest::newRow("move and recolour one") << three() << with([](PointList& l) {
        l[1].x = 60;
        l[1].color = kBlue;
    }) << whole;
    QTest::newRow("move two") << three() << with([](PointList& l) {
        l[0].y = 10;
        l[2].y = 10;
    }) << whole;
    // One more point, but another one moved as well: not an insertion.
    QTest::newRow("insert and move another") << three() << with([](PointList& l) {
        l[0].y = 10;
        l.push_back(point(120, 0, kRed));
    }) << whole;
    QTest::newRow("two inserted") << three() << with([](PointList& l) {
        l.push_back(point(120, 0, kRed));
        l.push_back(point(130, 0, kRed));
    }) << whole;
}

void TestDocumentState::pointEditName()
{
    QFETCH(PointList, before);
    QFETCH(PointList, after);
    QFETCH(QString, name);
    // The order of arguments matters: three points before and four after is an insertion, the
    // reverse an erasure.
    QCOMPARE(UndoStepName::forPointEdit(before, after), name);
}

// Starts a QCoreApplication without any GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestDocumentState)
#include "tst_document_state.moc"
