/*
 * Drives a document window's Open Recent menu against real files in a temporary folder and
 * compares the menu with the list of remembered paths behind it. Before each test, init() makes a
 * fresh folder, store and controller, installs the store and silent prompts globally, and writes
 * one document and one small volume. The tests then either add paths to the store and trigger menu
 * items, or open and save through the controller and read the store back. The menu has to be read
 * through recentMenu(), because its items are filled in when it is about to show.
 */
#include "DocumentController.h"
#include "DocumentError.h"
#include "DocumentModel.h"
#include "DocumentPrompts.h"
#include "DocumentWindowTestSupport.h"
#include "RememberedState.h"
#include "VolumeSource.h"
#include "VoxelDocument.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

using windowtest::tinyVolume;
using windowtest::writeFile;

QByteArray newDocumentFile()
{
    VoxelDocument source;
    DocumentError error;
    return *source.dataOfType(DocumentPrompts::fileTypeName(), &error);
}

// File > Open Recent of a document window, filled as when it is shown.
QMenu* recentMenu(Document* d)
{
    // Looked up by object name, so a window without such a menu gives null, which is passed on to
    // the caller.
    auto* menu = d->window()->findChild<QMenu*>(QStringLiteral("openRecentMenu"));
    if (menu)
        Q_EMIT menu->aboutToShow();
    return menu;
}

// Leaves out separators and puts "(off) " before disabled items, so that one comparison covers
// order, wording and enabled state.
QStringList itemTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << (a->isEnabled() ? QString() : QStringLiteral("(off) ")) + a->text();
    return texts;
}

// The text must match in full, with any folder after the name. Without a match the result is null,
// so callers that trigger it at once rely on the item being there.
QAction* item(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// Open Recent in a document window of a controller, on a store of its own.
class TestOpenRecent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void itemsOpenTheDocumentAndTheVolume();
    void openingSavingAndShowingNoteThePath();
    void sameNamesShowTheirFolders();

private:
    QString path(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }

    windowtest::SilentPrompts prompts_;
    std::unique_ptr<QTemporaryDir> dir_;
    // Installed globally as a bare pointer while this member keeps the ownership, so it has to be
    // uninstalled before it is reset.
    std::unique_ptr<RememberedState> state_;
    std::unique_ptr<DocumentController> controller_;
};

void TestOpenRecent::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    state_ = std::make_unique<RememberedState>(path("state.ini"));
    RememberedState::install(state_.get());
    prompts_ = windowtest::SilentPrompts();
    DocumentPrompts::install(&prompts_);
    controller_ =
        std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
    // Decides how openPath() treats a path: tiny.dat is read as a volume, while look.quenfar is
    // opened as a document.
    controller_->setVolumePredicate([](const QString& p) { return VolumeSource::isDatPath(p); });
    writeFile(path("look.quenfar"), newDocumentFile());
    writeFile(path("tiny.dat"), tinyVolume());
}

void TestOpenRecent::cleanup()
{
    // The controller and its documents go first, while prompts and store are still installed; the
    // store is uninstalled before it is deleted, so the global pointer never dangles.
    controller_.reset();
    DocumentPrompts::install(nullptr);
    RememberedState::install(nullptr);
    state_.reset();
}

void TestOpenRecent::itemsOpenTheDocumentAndTheVolume()
{
    // Added oldest first, so the menu shows them in reverse. No file is ever written for
    // gone.quenfar.
    state_->addRecentPath(path("gone.quenfar"));
    state_->addRecentPath(path("tiny.dat"));
    state_->addRecentPath(path("look.quenfar"));
    VoxelDocument* start = windowtest::showNewDocument(*controller_);
    QMenu* menu = recentMenu(start);
    QVERIFY(menu);
    // Newest first; a file no longer there stays, disabled.
    QCOMPARE(itemTexts(menu),
             (QStringList{QStringLiteral("look.quenfar"), QStringLiteral("tiny.dat"),
                          QStringLiteral("(off) gone.quenfar"), QStringLiteral("Clear Menu")}));

    // The document takes the untouched window's place, as Open… does.
    item(menu, QStringLiteral("look.quenfar"))->trigger();
    // One document is also the count before the click, so only the file path tells that the new
    // one has arrived.
    QTRY_VERIFY(controller_->documents().size() == 1 &&
                controller_->documents().front()->filePath() == path("look.quenfar"));
    Document* opened = controller_->documents().front().get();
    QVERIFY(opened != start);

    // The volume opens in a new untitled document beside it.
    menu = recentMenu(opened);
    item(menu, QStringLiteral("tiny.dat"))->trigger();
    QTRY_COMPARE(controller_->documents().size(), std::size_t(2));
    auto* shown = static_cast<VoxelDocument*>(controller_->documents().back().get());
    QVERIFY(shown->filePath().isEmpty());
    // The document appears before its volume has been read, hence a second wait.
    QTRY_COMPARE(shown->model().volume().path(), path("tiny.dat"));
    QVERIFY(prompts_.errors.isEmpty());
    // Opening a path that is already listed moves it to the front without a duplicate: look, tiny,
    // gone becomes tiny, look, gone.
    QCOMPARE(state_->recentPaths(),
             (QStringList{path("tiny.dat"), path("look.quenfar"), path("gone.quenfar")}));

    // Clear Menu empties every window's menu.
    item(recentMenu(shown), QStringLiteral("Clear Menu"))->trigger();
    QVERIFY(state_->recentPaths().isEmpty());
    QCOMPARE(itemTexts(recentMenu(opened)), QStringList{QStringLiteral("(off) Clear Menu")});
}

void TestOpenRecent::openingSavingAndShowingNoteThePath()
{
    QVERIFY(controller_->openPath(path("look.quenfar")));
    QCOMPARE(state_->recentPaths(), QStringList{path("look.quenfar")});
    // A volume shown in a new document.
    auto* d = static_cast<VoxelDocument*>(controller_->openPath(path("tiny.dat")));
    QVERIFY(d);
    QTRY_COMPARE(d->model().volume().path(), path("tiny.dat"));
    QCOMPARE(state_->recentPaths(), (QStringList{path("tiny.dat"), path("look.quenfar")}));
    // Saved, here as when the user answers Save on closing.
    d->markEdited();
    QVERIFY(d->saveToPath(path("saved.quenfar")));
    QCOMPARE(state_->recentPaths(),
             (QStringList{path("saved.quenfar"), path("tiny.dat"), path("look.quenfar")}));
    // Save As from the File menu of the unedited document: noted as well.
    prompts_.savePath = path("again.quenfar");
    auto* window = static_cast<QMainWindow*>(d->window());
    // Found by walking the menus of the menu bar; the text has to match with its mnemonic "&" and
    // the one-character ellipsis.
    QAction* saveAs = nullptr;
    for (QAction* top : window->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == QStringLiteral("Save &As…"))
                    saveAs = a;
    QVERIFY(saveAs);
    saveAs->trigger();
    // On an empty list value(0) gives an empty string, so a path that was not noted fails the
    // comparison instead of reading out of range.
    QCOMPARE(state_->recentPaths().value(0), path("again.quenfar"));
}

void TestOpenRecent::sameNamesShowTheirFolders()
{
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("other")));
    writeFile(path("other/look.quenfar"), newDocumentFile());
    state_->addRecentPath(path("look.quenfar"));
    state_->addRecentPath(path("other/look.quenfar"));
    state_->addRecentPath(path("tiny.dat"));
    VoxelDocument* d = windowtest::showNewDocument(*controller_);
    // Only names that occur twice get their folder: tiny.dat stays bare, while both look.quenfar
    // entries are told apart by this folder and its "other" subfolder.
    const QString folder = QDir::toNativeSeparators(dir_->path());
    QCOMPARE(
        itemTexts(recentMenu(d)),
        (QStringList{QStringLiteral("tiny.dat"),
                     QStringLiteral("look.quenfar — ") + folder + QStringLiteral("/other"),
                     QStringLiteral("look.quenfar — ") + folder, QStringLiteral("Clear Menu")}));
}

int main(int argc, char** argv)
{
    return windowtest::runTests<TestOpenRecent>(argc, argv);
}

#include "tst_open_recent.moc"
