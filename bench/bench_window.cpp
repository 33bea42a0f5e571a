// The application's document window as a user has it, at its default size:
//
//   bench_window idle [SECONDS]   CPU time of the whole process while the
//                                 window shows the default document and
//                                 nothing changes (after its first frame)
//   bench_window first            milliseconds from process start until the
//                                 window's first frame of the volume is on
//                                 screen (QUENFAR_TIMELINE=1 in the
//                                 environment shows the steps before it)
//   bench_window drag [SECONDS]   frames (paints) per second while the left button
//                                 turns the volume with a pointer that moves
//                                 every 16 ms, as synthetic mouse events on
//                                 the render view; then the milliseconds of
//                                 a full-quality frame at that size
//
// Needs a display with OpenGL (Xvfb + Mesa); the window is placed on the
// primary screen as the application places it, so run it on the screen size
// to be measured (bench/README.md).

#include "CocoaOpenGLView.h"
#include "DocumentController.h"
#include "ResourceLocator.h"
#include "StartupTimeline.h"
#include "VoxelDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Paints of the render view: one per frame shown.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1.0e9;
}

// The event loop, as the application runs it (it sleeps when there is
// nothing to do), for `ms` milliseconds.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void send(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

int idle(const PaintCounter& counter, double seconds)
{
    const int paints = counter.paints;
    const double cpu = processCpuSeconds();
    runFor(int(seconds * 1000));
    const double used = processCpuSeconds() - cpu;
    std::printf("idle: %.2f s of CPU in %.0f s = %.2f %% of one core; paints %d\n", used, seconds,
                100.0 * used / seconds, counter.paints - paints);
    return 0;
}

int drag(CocoaOpenGLView* view, const PaintCounter& counter, double seconds)
{
    const QPointF centre = QRectF(view->rect()).center();
    send(view, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    const int paints = counter.paints;
    QElapsedTimer clock;
    clock.start();
    QTimer mover;
    mover.setInterval(16);
    QObject::connect(&mover, &QTimer::timeout, view, [&] {
        // Back and forth, 200 logical pixels each way: a steady turn.
        const double t = double(clock.elapsed()) / 1000.0;
        send(view, QEvent::MouseMove, centre + QPointF(200 * std::sin(t * 2.0), 0), Qt::LeftButton);
    });
    mover.start();
    runFor(int(seconds * 1000));
    mover.stop();
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const int frames = counter.paints - paints;
    send(view, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    runFor(500);

    // The full-quality frame at this size, the median of nine.
    std::vector<double> ms;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer frame;
        frame.start();
        view->renderFrameSynchronously();
        ms.push_back(double(frame.nsecsElapsed()) / 1.0e6);
    }
    std::sort(ms.begin(), ms.end());
    const QSize pixels = view->size() * view->devicePixelRatio();
    std::printf("drag: %d frames in %.2f s = %.1f frames/s at %d × %d; full frame %.1f ms\n",
                frames, elapsed, double(frames) / elapsed, pixels.width(), pixels.height(),
                ms[ms.size() / 2]);
    return 0;
}

// The first swap of a frame that holds the volume; 60 s at most.
int firstFrame(CocoaOpenGLView* view)
{
    double shownMs = -1;
    QEventLoop loop;
    QObject::connect(view, &QOpenGLWidget::frameSwapped, &loop, [&] {
        if (shownMs < 0 && view->framesDrawn() > 0 && view->viewState().hasVolume()) {
            shownMs = StartupTimeline::millisecondsSinceProcessStart();
            loop.quit();
        }
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    if (shownMs < 0) {
        std::fprintf(stderr, "bench_window: no frame of the volume within 60 s\n");
        return 1;
    }
    std::printf("first frame: %.0f ms after process start\n", shownMs);
    // The programs the first frame did not need, built when the loop is idle.
    runFor(2000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(CocoaOpenGLView::pixelFormat());
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    const double seconds = argc > 2 ? std::atof(argv[2]) : (mode == QLatin1String("idle") ? 30 : 5);
    if (mode != QLatin1String("idle") && mode != QLatin1String("drag") &&
        mode != QLatin1String("first")) {
        std::fprintf(stderr, "usage: bench_window idle|drag [SECONDS] | first\n");
        return 2;
    }
    DocumentController controller([] {
        auto document = std::make_unique<VoxelDocument>();
        document->volume().setResourceLocator(
            ResourceLocator({QStringLiteral(QUENFAR_BUILD_DATADIR)}));
        return document;
    });
    auto* d = static_cast<VoxelDocument*>(controller.newDocument());
    CocoaOpenGLView* view = d->oglview();
    if (mode == QLatin1String("first"))
        return firstFrame(view);
    QElapsedTimer wait;
    wait.start();
    PaintCounter counter;
    view->installEventFilter(&counter);
    while ((!view->isSetUp() || counter.paints == 0) && wait.elapsed() < 60000)
        runFor(20);
    runFor(1000);
    return mode == QLatin1String("idle") ? idle(counter, seconds) : drag(view, counter, seconds);
}
