#pragma once

#include "CocoaOpenGLView.h"
#include "ColourTable.h"
#include "DocumentController.h"
#include "DocumentPrompts.h"
#include "GLDriverResidency.h"
#include "SliceQuad.h"
#include "UnansweredDialogGuard.h"
#include "ViewNavigation.h"
#include "VolumeFixtures.h"
#include "VoxelDocument.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

// What the tests of whole document windows share: a new document shown at a
// small size with its render view set up, and a main that keeps Mesa's
// driver loaded to the end and cancels a dialog nobody answers.
namespace windowtest {

// Answers the document questions without a dialog: Don't Save, the path a
// test sets, the revert question as set, Cancel over a file another program
// changed; notes every error alert as "description | reason".
class SilentPrompts : public DocumentPrompts {
public:
    SaveAnswer askToSave(QWidget*, const QString&) override { return SaveAnswer::DontSave; }
    std::optional<QString> chooseSavePath(QWidget*, const QString&) override { return savePath; }
    QStringList chooseOpenPaths(QWidget*) override { return {}; }
    bool askToRevert(QWidget*, const QString&) override { return revert; }
    bool askToOverwriteChangedFile(QWidget*, const QString&) override { return false; }
    void showError(QWidget*, const QString& d, const QString& r) override
    {
        errors << d + QStringLiteral(" | ") + r;
    }
    std::optional<QString> savePath;
    bool revert = true;
    QStringList errors;
};

// The action of the document window's menus whose text, without its
// mnemonic, is `text`; null when there is none.
inline QAction* menuAction(VoxelDocument* d, const QString& text)
{
    auto* window = qobject_cast<QMainWindow*>(d->window());
    for (QAction* menu : window->menuBar()->actions())
        if (menu->menu())
            for (QAction* a : menu->menu()->actions())
                if (a->text().remove(QLatin1Char('&')) == text)
                    return a;
    return nullptr;
}

// Small frames keep software rendering quick.
inline VoxelDocument* showNewDocument(DocumentController& controller)
{
    auto* d = static_cast<VoxelDocument*>(controller.newDocument());
    // Pixels are read back: full frames only.
    d->oglview()->setInteractiveQuality(false);
    d->window()->resize(480, 360);
    if (!QTest::qWaitForWindowExposed(d->window()))
        qFatal("the document window was not exposed");
    if (!QTest::qWaitFor([d] { return d->oglview()->isSetUp(); }, 30000))
        qFatal("the render view was never set up");
    return d;
}

// The 2D zoom at which the document's slice fits its view as it is now, in
// the zoom slider's range.
inline float fittingZoom2D(const VoxelDocument* d)
{
    const CocoaOpenGLView* view = d->oglview();
    const QSize pixels = view->size() * view->devicePixelRatio();
    return ViewNavigation::fitZoom2D(
        SliceQuad::inputFor(d->settings(), std::uint32_t(pixels.width()),
                            std::uint32_t(pixels.height()), view->viewState().statistics()),
        {0.25f, 10});
}

template <typename Test> int runTests(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(CocoaOpenGLView::pixelFormat());
    QApplication app(argc, argv);
    UnansweredDialogGuard guard;
    Test test;
    const int status = QTest::qExec(&test, argc, argv);
    // Mesa's driver goes with the last context; keep it, or LeakSanitizer
    // reports the driver's own allocations whose roots went with it.
    GLDriverResidency::keepLoaded();
    return status;
}

using ::tinyVolume;
using fixtures::writeFile;

// The 1D colour table as the view's texture holds it.
inline QByteArray colourTexture(CocoaOpenGLView* view)
{
    view->makeCurrent();
    QOpenGLFunctions* gl = view->context()->functions();
    QByteArray bytes(ColourTable::kEntries * 4, '\0');
    gl->glActiveTexture(GL_TEXTURE1);
    auto getTexImage = reinterpret_cast<void (*)(GLenum, GLint, GLenum, GLenum, void*)>(
        view->context()->getProcAddress("glGetTexImage"));
    getTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    view->doneCurrent();
    return bytes;
}

} // namespace windowtest
