#include "CocoaOpenGLView.h"
#include "CommandLinePath.h"
#include "DocumentController.h"
#include "FatalError.h"
#include "ImportFormats.h"
#include "PreCheckOpenGL.h"
#include "ReaderProcess.h"
#include "RecoveryOffer.h"
#include "RecoverySession.h"
#include "RememberedState.h"
#include "VolumeSource.h"
#include "VoxelDocument.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPushButton>
#include <cstdlib>

namespace {

// The start-up alert: an ordinary one, not the critical fatal alert.
[[noreturn]] void refuseOldOpenGL()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("Quenfar requires OpenGL 2.0"));
    box.addButton(QStringLiteral("OK, I'll upgrade"), QMessageBox::AcceptRole);
    box.exec();
    std::exit(1);
}

// The graphics card's longest 3D texture side, for the reader to choose the
// level of a multiscale store by (ReaderProcess::setTextureLimit); the
// reader's own guess stays when no context can be made here.
void tellTextureLimit()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return;
    GLint side = 0;
    context.functions()->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &side);
    context.doneCurrent();
    if (side > 0)
        ReaderProcess::setTextureLimit(side);
}

// The desktop hands documents and volumes to open as file paths ("Open
// With", a double click in the file manager, a file dropped on the
// launcher); nothing else on the command line is read.
QStringList documentPaths(const QStringList& arguments)
{
    QStringList paths;
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1Char('-')))
            paths << argument;
    return paths;
}

int run(QApplication& app, const QStringList& arguments)
{
    // Outlives the controller: closing a document removes its file, and the
    // session's lock goes last.
    RecoverySession recovery(RecoverySession::defaultFolder());
    DocumentController controller([] { return std::make_unique<VoxelDocument>(); });
    controller.setRecoverySession(&recovery);
    // Volume files (and DICOM folders) open in a document; everything else
    // is a document.
    controller.setVolumePredicate([](const QString& path) {
        return VolumeSource::isDatPath(path) || ImportFormats::claims(path);
    });
    // The application lives as long as a document window does.
    QObject::connect(&controller, &DocumentController::lastDocumentClosed, &app,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // What an earlier Quenfar left edited comes first; a path given now that
    // names a restored document brings that one to the front.
    RecoveryOffer::offer(controller);
    for (const QString& path : documentPaths(arguments))
        controller.openPath(path);
    // Started without a document (or with none that opened): a new one.
    if (controller.documents().empty())
        controller.newDocument();
    const int status = app.exec();
    // The last windows' places were noted as they closed, after the event
    // loop's last chance to write them.
    RememberedState::shared().sync();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Contexts made before the first window (the check's) get the view's
    // format too.
    QSurfaceFormat::setDefaultFormat(CocoaOpenGLView::pixelFormat());
    QApplication app(argc, argv);
    // Also where the remembered state lives: ~/.config/Quenfar/Quenfar.conf.
    QApplication::setOrganizationName(QStringLiteral("Quenfar"));
    QApplication::setApplicationName(QStringLiteral("Quenfar"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quenfar")));
    if (!PreCheckOpenGL())
        refuseOldOpenGL();
    tellTextureLimit();
    // A reader waits, started, so that a volume's reading does not wait for
    // the reader to start.
    ReaderProcess::keepSpare(true);
    try {
        // What Qt left of the arguments, with every file name that the file
        // system holds openable.
        return run(app, CommandLinePath::arguments(argc, argv));
    } catch (const std::exception& e) {
        // Every failure the user can mend is handled where it happens; what
        // arrives here cannot be, and the event loop must not see it.
        FatalError::report(QString::fromLocal8Bit(e.what()));
    }
}
