// The application itself, killed with an edit unsaved: build/bin/quenfar
// opens a document that shows a volume file, a click and an arrow key turn the view (an edit), the
// recovery file appears, SIGKILL ends the process; started again, it offers
// the document, Return restores it edited with its volume, Ctrl+S saves the
// turn into the file it was, and Ctrl+Q leaves nothing in the recovery folder. Everything
// goes through the X server as a user's hands would (XTest), on a display
// that openbox manages.

#include "DocumentModel.h"
#include "DocumentPrompts.h"
#include "RecoveryRecord.h"
#include "RegularFile.h"
#include "VolumeFixtures.h"
#include "VolumeSource.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

// Start-up under the sanitizers, GL set-up and the first volume take a
// while on a loaded machine; every wait ends by these.
constexpr int kStartDeadlineMs = 90000;
constexpr int kDeadlineMs = 30000;

constexpr xcb_keysym_t kRight = 0xff53;
constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kControl = 0xffe3;
constexpr xcb_keysym_t kS = 0x73;
constexpr xcb_keysym_t kQ = 0x71;

xcb_connection_t* connection()
{
    return x11desktop::connection();
}

QString windowTitle(xcb_window_t window)
{
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection(), 0, window, x11desktop::atom("_NET_WM_NAME"),
                         x11desktop::atom("UTF8_STRING"), 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection(), cookie, nullptr);
    QString title;
    if (reply) {
        title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                  xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return title;
}

// A managed window whose title starts with `prefix`.
std::optional<xcb_window_t> windowTitled(const QString& prefix)
{
    for (xcb_window_t window : x11desktop::rootWindowList("_NET_CLIENT_LIST"))
        if (windowTitle(window).startsWith(prefix))
            return window;
    return std::nullopt;
}

QStringList allTitles()
{
    QStringList titles;
    for (xcb_window_t window : x11desktop::rootWindowList("_NET_CLIENT_LIST"))
        titles << windowTitle(window);
    return titles;
}

std::optional<xcb_window_t> waitForWindow(const QString& prefix, int deadlineMs)
{
    std::optional<xcb_window_t> found;
    const bool shown =
        QTest::qWaitFor([&] { return (found = windowTitled(prefix)).has_value(); }, deadlineMs);
    return shown ? found : std::nullopt;
}

QPoint centreOf(xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), window, x11desktop::root(), 0, 0),
        nullptr);
    QPoint centre;
    if (geometry && origin)
        centre = QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
    std::free(geometry);
    std::free(origin);
    return centre;
}

xcb_keycode_t keycodeOf(xcb_keysym_t symbol)
{
    const xcb_setup_t* setup = xcb_get_setup(connection());
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection(), xcb_get_keyboard_mapping(connection(), setup->min_keycode, uint8_t(count)),
        nullptr);
    xcb_keycode_t code = 0;
    if (reply) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        for (int i = 0; i < length && !code; ++i)
            if (symbols[i] == symbol)
                code = xcb_keycode_t(setup->min_keycode + i / reply->keysyms_per_keycode);
        std::free(reply);
    }
    return code;
}

void fakeKey(uint8_t type, xcb_keysym_t symbol)
{
    xcb_test_fake_input(connection(), type, keycodeOf(symbol), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// A key typed as a hand would, with Control held when asked.
void typeKey(xcb_keysym_t symbol, bool control = false)
{
    if (control)
        fakeKey(XCB_KEY_PRESS, kControl);
    fakeKey(XCB_KEY_PRESS, symbol);
    fakeKey(XCB_KEY_RELEASE, symbol);
    if (control)
        fakeKey(XCB_KEY_RELEASE, kControl);
    xcb_flush(connection());
}

QStringList recoveryFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*") + RecoveryRecord::fileSuffix()}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The longitude a document's bytes hold; NaN when they are not a document.
float longitudeOf(const QByteArray& bytes)
{
    DocumentModel model;
    if (!model.readFromData(bytes, DocumentPrompts::fileTypeName(), nullptr))
        return std::nanf("");
    model.restore();
    return model.settings().longitudeSlider;
}

// The volume file a document's bytes name, as found from its folder.
QString volumeFileOf(const QByteArray& bytes, const QString& folder)
{
    DocumentModel model;
    model.setDocumentFolder(folder);
    return model.readFromData(bytes, DocumentPrompts::fileTypeName(), nullptr)
               ? model.storedVolumeCandidates().value(0)
               : QString();
}

} // namespace

class TestCrashRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void aKilledProcessLosesNoEdit();

private:
    void start(const QStringList& arguments);
    // Clicks the window's middle (the view, or the offer's list) and types
    // the key, again every few seconds until `done` or the deadline.
    bool clickAndType(xcb_window_t window, xcb_keysym_t key, bool control,
                      const std::function<bool()>& done);

    QTemporaryDir dir_;
    QProcess app_;
};

void TestCrashRecovery::initTestCase()
{
    if (!x11desktop::windowManagerRuns())
        QSKIP("needs a display managed by a window manager (tests/widgets/with-window-manager.sh)");
    QVERIFY(QFileInfo(QStringLiteral(QUENFAR_BIN_DIR "/quenfar")).isExecutable());
}

void TestCrashRecovery::cleanup()
{
    if (app_.state() != QProcess::NotRunning) {
        app_.kill();
        app_.waitForFinished(kDeadlineMs);
    }
}

void TestCrashRecovery::start(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), dir_.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The application lets Mesa's driver go with its last context, and
    // LeakSanitizer then reports the driver's own allocations at exit (from a
    // module no longer there), whatever the run did; the tests keep the
    // driver loaded (GLDriverResidency), the application does not. Its exit
    // status is what this test reads, so the report stays out of it.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    app_.setProcessEnvironment(environment);
    app_.setProcessChannelMode(QProcess::ForwardedChannels);
    app_.start(QStringLiteral(QUENFAR_BIN_DIR "/quenfar"), arguments);
}

bool TestCrashRecovery::clickAndType(xcb_window_t window, xcb_keysym_t key, bool control,
                                     const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kDeadlineMs) {
        x11desktop::click(centreOf(window));
        QTest::qWait(200);
        typeKey(key, control);
        if (QTest::qWaitFor(done, 3000))
            return true;
    }
    return false;
}

void TestCrashRecovery::aKilledProcessLosesNoEdit()
{
    const QString document = dir_.filePath(QStringLiteral("turned.quenfar"));
    const QString recovery = dir_.filePath(QStringLiteral("state/Quenfar/recovery"));
    // A document showing a volume file of its own.
    const QString volume = dir_.filePath(QStringLiteral("tiny.dat"));
    fixtures::writeFile(volume, tinyVolume());
    DocumentModel named;
    named.settings().datasetPopUp = VolumeSource::kFirstFileIndex;
    named.setDocumentFolder(dir_.path());
    named.setVolume(VolumeChoice::file(volume));
    const QByteArray original = *named.dataOfType(DocumentPrompts::fileTypeName(), nullptr);
    fixtures::writeFile(document, original);

    // The first run: an edit, kept, then the kill.
    start({document});
    std::optional<xcb_window_t> window =
        waitForWindow(QStringLiteral("turned.quenfar"), kStartDeadlineMs);
    QVERIFY2(window, qPrintable(allTitles().join(QStringLiteral(", "))));
    QVERIFY2(clickAndType(
                 *window, kRight, false,
                 [&] { return windowTitle(*window).startsWith(QLatin1String("turned.quenfar*")); }),
             qPrintable(windowTitle(*window)));
    QVERIFY(QTest::qWaitFor([&] { return recoveryFiles(recovery).size() == 1; }, kDeadlineMs));
    // The recovery file holds the turn once the keys have stopped.
    QTest::qWait(500);
    QString reason;
    const std::optional<RecoveryRecord> kept =
        RecoveryRecord::decode(*RegularFile::read(recoveryFiles(recovery).front()), &reason);
    QVERIFY2(kept, qPrintable(reason));
    QCOMPARE(kept->filePath, document);
    const float turned = longitudeOf(kept->document);
    QVERIFY(!std::isnan(turned));
    QVERIFY(turned != longitudeOf(original));
    app_.kill();
    QVERIFY(app_.waitForFinished(kDeadlineMs));
    QCOMPARE(app_.exitStatus(), QProcess::CrashExit);
    QCOMPARE(recoveryFiles(recovery).size(), qsizetype(1));

    // The next start: the offer, Return for Restore, the document edited.
    start({});
    const std::optional<xcb_window_t> offer =
        waitForWindow(QStringLiteral("Restore Documents"), kStartDeadlineMs);
    QVERIFY2(offer, qPrintable(allTitles().join(QStringLiteral(", "))));
    QVERIFY(clickAndType(*offer, kReturn, false, [] {
        return windowTitled(QStringLiteral("turned.quenfar*")).has_value();
    }));
    window = windowTitled(QStringLiteral("turned.quenfar*"));
    QVERIFY(!windowTitled(QStringLiteral("Untitled")));
    QCOMPARE(RegularFile::read(document), std::optional<QByteArray>(original));

    // Ctrl+S writes the turn into the file it was.
    QVERIFY2(
        clickAndType(*window, kS, true, [&] { return RegularFile::read(document) != original; }),
        qPrintable(windowTitle(*window)));
    QCOMPARE(longitudeOf(*RegularFile::read(document)), turned);
    // Restored with its volume: the save names the file on screen.
    QCOMPARE(volumeFileOf(*RegularFile::read(document), dir_.path()), volume);
    QVERIFY(QTest::qWaitFor(
        [&] { return !windowTitle(*window).startsWith(QLatin1String("turned.quenfar*")); },
        kDeadlineMs));
    // The title is seen from outside the process as soon as it changes, and
    // the recovery file goes just after it.
    QVERIFY(QTest::qWaitFor([&] { return recoveryFiles(recovery).isEmpty(); }, kDeadlineMs));

    // Ctrl+Q: a normal end leaves neither files nor locks.
    QVERIFY(
        clickAndType(*window, kQ, true, [this] { return app_.state() == QProcess::NotRunning; }));
    QCOMPARE(app_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app_.exitCode(), 0);
    QCOMPARE(QDir(recovery).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_MAIN(TestCrashRecovery)
#include "tst_crash_recovery.moc"
