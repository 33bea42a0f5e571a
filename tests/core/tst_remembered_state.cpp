/*
 * Checks that window geometry, dialog folders and recent paths survive from one store to the next
 * by way of an INI file. A test writes through one store, passes it to a helper that destroys it
 * and opens another on the same file, and then reads back. Each test function, and each of its
 * data rows, gets a fresh temporary folder, so a test begins with no file and nothing remembered.
 */
#include "RememberedState.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// "a b c" as a list; two spaces make an empty entry.
QStringList names(const char* spaced)
{
    // The split keeps empty parts, so "a  b" gives a, an empty name and b; the row about ignored
    // empty paths needs this.
    return QString::fromLatin1(spaced).split(QLatin1Char(' '));
}

} // namespace

// The store on a temporary INI file; a "restart" is a new store on the same
// file after the old one has gone.
class TestRememberedState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void nothingIsRememberedAtFirst();
    void geometryOutlivesARestart();
    void eachDialogKeepsItsFolder_data();
    void eachDialogKeepsItsFolder();
    void aFolderThatIsGoneIsForgotten();
    void recentPathsOutliveARestart_data();
    void recentPathsOutliveARestart();
    void clearedRecentPathsStayCleared();
    void theInstalledStoreIsShared();

private:
    // Takes ownership of the old store and gives back the new one, so a caller moves its pointer
    // in and assigns the result to it.
    std::unique_ptr<RememberedState> restarted(std::unique_ptr<RememberedState> old) const;
    QString iniPath() const { return dir_->filePath(QStringLiteral("state.ini")); }

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestRememberedState::init()
{
    // QTest calls this before each test function and data row. Assigning the new folder deletes
    // the previous one with its INI file; iniPath() may be used only after this.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

std::unique_ptr<RememberedState>
TestRememberedState::restarted(std::unique_ptr<RememberedState> old) const
{
    // The order matters: the old store has to be gone before the new one opens the file, or the
    // new one could read it before the values are there.
    old.reset(); // written out as it goes
    return std::make_unique<RememberedState>(iniPath());
}

void TestRememberedState::nothingIsRememberedAtFirst()
{
    const RememberedState state(iniPath());
    QVERIFY(!state.windowPosition());
    QVERIFY(!state.windowSize());
    QVERIFY(!state.panelOffset());
    QVERIFY(state.lastFolder(RememberedState::Folder::Open).isEmpty());
    QVERIFY(state.recentPaths().isEmpty());
}

void TestRememberedState::geometryOutlivesARestart()
{
    auto state = std::make_unique<RememberedState>(iniPath());
    // A negative position is a valid one, as on a screen to the left of the main one, and must not
    // be taken for a missing value.
    state->setWindowGeometry({-40, 310}, {812, 604});
    state->setPanelOffset({-260, 12});
    state = restarted(std::move(state));
    QCOMPARE(state->windowPosition(), std::optional(QPoint(-40, 310)));
    QCOMPARE(state->windowSize(), std::optional(QSize(812, 604)));
    QCOMPARE(state->panelOffset(), std::optional(QPoint(-260, 12)));
}

void TestRememberedState::eachDialogKeepsItsFolder_data()
{
    QTest::addColumn<RememberedState::Folder>("kind");
    QTest::newRow("open") << RememberedState::Folder::Open;
    QTest::newRow("save") << RememberedState::Folder::Save;
    QTest::newRow("volume") << RememberedState::Folder::Volume;
}

void TestRememberedState::eachDialogKeepsItsFolder()
{
    QFETCH(RememberedState::Folder, kind);
    const QString folder = dir_->filePath(QStringLiteral("chosen"));
    // The folder has to exist, because a remembered folder that is missing from the disk is
    // reported as empty.
    QVERIFY(QDir().mkpath(folder));
    auto state = std::make_unique<RememberedState>(iniPath());
    state->setLastFolder(kind, folder);
    state = restarted(std::move(state));
    // Reads all three kinds back, so a value stored under a shared key would turn up in a dialog
    // that never set one.
    for (auto other : {RememberedState::Folder::Open, RememberedState::Folder::Save,
                       RememberedState::Folder::Volume})
        QCOMPARE(state->lastFolder(other), other == kind ? folder : QString());
}

void TestRememberedState::aFolderThatIsGoneIsForgotten()
{
    const QString folder = dir_->filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(folder));
    RememberedState state(iniPath());
    state.setLastFolder(RememberedState::Folder::Volume, folder);
    QCOMPARE(state.lastFolder(RememberedState::Folder::Volume), folder);
    QVERIFY(QDir(folder).removeRecursively());
    // The same store has just returned this folder, so the disk is looked at on each reading and
    // not only when the store is opened.
    QVERIFY(state.lastFolder(RememberedState::Folder::Volume).isEmpty());
}

void TestRememberedState::recentPathsOutliveARestart_data()
{
    // File names under the temporary folder, added in this order; what the
    // list holds after a restart, newest first.
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("newest first") << names("a b c") << names("c b a");
    QTest::newRow("again moves to the front") << names("a b c a") << names("a c b");
    QTest::newRow("empty ignored") << names("a  b") << names("b a");
    // Twelve names go in and the two oldest, a and b, fall out.
    QTest::newRow("at most ten") << names("a b c d e f g h i j k l")
                                 << names("l k j i h g f e d c");
}

void TestRememberedState::recentPathsOutliveARestart()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    const auto path = [this](const QString& name) {
        // An empty name is passed on as it is; joined to the folder it would no longer be an empty
        // path, and the store would have nothing to ignore. None of the files is created, so
        // recent paths, unlike folders, are kept without existing.
        return name.isEmpty() ? name : dir_->filePath(name);
    };
    auto state = std::make_unique<RememberedState>(iniPath());
    for (const QString& name : added)
        state->addRecentPath(path(name));
    state = restarted(std::move(state));
    QStringList kept;
    for (const QString& p : state->recentPaths()) {
        QVERIFY2(p.startsWith(dir_->path()), qPrintable(p));
        kept << QDir(dir_->path()).relativeFilePath(p);
    }
    QCOMPARE(kept, expected);
}

void TestRememberedState::clearedRecentPathsStayCleared()
{
    auto state = std::make_unique<RememberedState>(iniPath());
    state->addRecentPath(dir_->filePath(QStringLiteral("a")));
    state = restarted(std::move(state));
    QCOMPARE(state->recentPaths().size(), 1);
    state->clearRecentPaths();
    QVERIFY(state->recentPaths().isEmpty());
    // The second restart shows that the clearing reached the file too, and not just the list in
    // memory.
    state = restarted(std::move(state));
    QVERIFY(state->recentPaths().isEmpty());
    // Cleared is empty, not broken: the next one is kept.
    state->addRecentPath(dir_->filePath(QStringLiteral("b")));
    QCOMPARE(state->recentPaths(), QStringList{dir_->filePath(QStringLiteral("b"))});
}

void TestRememberedState::theInstalledStoreIsShared()
{
    RememberedState state(iniPath());
    RememberedState::install(&state);
    QCOMPARE(&RememberedState::shared(), &state);
    // The shared store is this very object and not a copy, so it is uninstalled before the local
    // one goes out of scope; otherwise shared() would refer to a destroyed store.
    RememberedState::install(nullptr);
    QVERIFY(&RememberedState::shared() != &state);
}

QTEST_GUILESS_MAIN(TestRememberedState)
#include "tst_remembered_state.moc"
