#include "CocoaOpenGLView.h"

#include "CheckGLError.h"
#include "CurrentContextGuard.h"
#include "FatalError.h"
#include "GlFunctions.h"
#include "RenderDocument.h"
#include "SettingsSet.h"
#include "StartupTimeline.h"
#include "Volume.h"
#include "VolumeRenderer.h"

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// 0.1 s: the redraw period. The timer fires during mouse tracking too.
constexpr int kRedrawIntervalMs = 100;

QOpenGLFunctions_2_0& gl()
{
    QOpenGLFunctions_2_0* f = currentGL20();
    if (!f)
        FatalError::report(QStringLiteral("Quenfar requires OpenGL 2.0"));
    return *f;
}

// No exception may reach Qt's event loop from a context callback; what is
// left at this level is something the user cannot mend.
template <typename F> void fatalOnException(F&& operation)
{
    try {
        operation();
    } catch (const std::exception& e) {
        FatalError::report(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

CocoaOpenGLView::CocoaOpenGLView(QWidget* parent) : QOpenGLWidget(parent)
{
    setFormat(pixelFormat());
    // The widget's framebuffer keeps the last frame between paints: a frame
    // whose inputs have not changed is shown again as it stands.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    sinceStart_.start();
    // The full frame that follows the last change of a drag.
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    connect(settle_, &QTimer::timeout, this, [this] {
        if (shownReduced_)
            update();
    });
    timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kRedrawIntervalMs);
    connect(timer, &QTimer::timeout, this, &CocoaOpenGLView::animationTimer);
    timer->start();
    connect(this, &QOpenGLWidget::frameSwapped, this, &CocoaOpenGLView::frameShown);
}

CocoaOpenGLView::~CocoaOpenGLView()
{
    timer->stop();
    // The context goes with the base; nothing of ours may run by then.
    disconnect(contextConnection_);
    if ((reducedTarget_ || renderer_) && context()) {
        makeCurrent();
        reducedTarget_.reset();
        renderer_.reset();
        doneCurrent();
    }
}

QSurfaceFormat CocoaOpenGLView::pixelFormat()
{
    return VolumeRenderer::surfaceFormat();
}

void CocoaOpenGLView::setDoc(RenderDocument* document)
{
    doc_ = document;
    if (doc_ && setUp_)
        withViewContext([this] { uploadColourTable(); });
}

void CocoaOpenGLView::setDisabledShortcuts(int mask)
{
    disabledShortcuts_ = mask;
    if (renderer_)
        renderer_->setDisabledShortcuts(mask);
}

const ViewState& CocoaOpenGLView::viewState() const
{
    static const ViewState kNothingDrawn;
    return renderer_ ? renderer_->state() : kNothingDrawn;
}

template <typename F> void CocoaOpenGLView::withViewContext(F&& operation)
{
    const CurrentContextGuard restore;
    makeCurrent();
    fatalOnException(operation);
}

void CocoaOpenGLView::setVolume(Volume volume, std::optional<PatientSpace> patient)
{
    StartupTimeline::mark("view: volume given");
    pending_ = std::move(volume);
    pendingPatient_ = std::move(patient);
    if (setUp_)
        withViewContext([this] { showPendingVolumes(); });
}

void CocoaOpenGLView::setConvention(PatientView::Convention convention)
{
    if (convention == convention_)
        return;
    convention_ = convention;
    update();
}

void CocoaOpenGLView::loadTransferFunction(QObject* /*sender*/)
{
    if (setUp_)
        withViewContext([this] { uploadColourTable(); });
}

// --- context callbacks -----------------------------------------------------

void CocoaOpenGLView::initializeGL()
{
    // A context that goes (the widget moved to another window) takes every
    // name with it; the next one is set up afresh.
    disconnect(contextConnection_);
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                                 &CocoaOpenGLView::contextAboutToBeDestroyed);
    withViewContext([this] { prepareOpenGL(); });
}

void CocoaOpenGLView::resizeGL(int /*w*/, int /*h*/)
{
    // Qt has made the widget's framebuffer anew: nothing drawn survives.
    // The renderer follows the drawable's size at the next frame.
    shownFrame_.reset();
}

void CocoaOpenGLView::paintGL()
{
    fatalOnException([this] {
        // Every tick asks for a frame; one whose inputs are those of the
        // frame on screen is that frame, pixel for pixel (nothing in the
        // passes varies from frame to frame), so it is not drawn again.
        const FrameInputs inputs = frameInputs();
        const bool changed = !shownFrame_ || !(*shownFrame_ == inputs);
        if (!changed && !shownReduced_) {
            // The display still reports what the GL has pending.
            CheckGLError(GLCheckPlace::kFrameEnd);
            ++framesReused_;
            return;
        }
        const int factor = changed ? reductionFor(inputs) : 1;
        if (factor > 1)
            drawReduced(factor);
        else
            drawTimed();
        if (changed)
            changeDrawn();
        ++framesDrawn_;
        shownReduced_ = factor > 1;
        if (setUp_)
            shownFrame_ = inputs;
        if (changed)
            Q_EMIT frameChanged();
    });
}

int CocoaOpenGLView::reductionFor(const FrameInputs& inputs)
{
    // A change that follows another closely is part of a drag (the view, a
    // slider, an editor point): drawn at a resolution the frame budget
    // allows, and in full once the changes stop.
    const bool moving = lastChangeMs_ >= 0 && sinceStart_.elapsed() - lastChangeMs_ < kSettleMs;
    if (!interactiveQuality_ || !moving || !setUp_ || inputs.size.isEmpty())
        return 1;
    // The cost of a frame grows with its pixels; at the start of a drag the
    // full frames tell it, then the small ones already drawn.
    const double perMegapixel =
        shownReduced_ && reducedMsPerMegapixel_ > 0 ? reducedMsPerMegapixel_ : msPerMegapixel_;
    const double fullMs =
        perMegapixel * double(inputs.size.width()) * double(inputs.size.height()) / 1.0e6;
    return std::clamp(int(std::ceil(std::sqrt(fullMs / frameBudgetMs_))), 1, kMaxReduction);
}

void CocoaOpenGLView::changeDrawn()
{
    // Counted from the end of the frame: the next change of a drag comes
    // that long after the frame, however long the frame took.
    lastChangeMs_ = sinceStart_.elapsed();
    if (interactiveQuality_)
        settle_->start(kSettleMs);
}

void CocoaOpenGLView::drawTimed()
{
    QElapsedTimer clock;
    clock.start();
    drawRect();
    const QSize drawable = drawableSize();
    if (!setUp_ || drawable.isEmpty())
        return;
    gl().glFinish();
    if (renderer_->hasVolume())
        StartupTimeline::mark("view: frame drawn");
    const double megapixels = double(drawable.width()) * double(drawable.height()) / 1.0e6;
    const double measured = double(clock.nsecsElapsed()) / 1.0e6 / megapixels;
    // Smoothed, so that one slow frame does not swing the resolution.
    msPerMegapixel_ = msPerMegapixel_ > 0 ? 0.5 * (msPerMegapixel_ + measured) : measured;
}

void CocoaOpenGLView::drawReduced(int factor)
{
    // The passes draw a smaller frame into a target of their own, which is
    // then stretched over the drawable.
    const QSize full = drawableSize();
    const QSize small((full.width() + factor - 1) / factor, (full.height() + factor - 1) / factor);
    if (!reducedTarget_ || reducedTarget_->size() != small)
        reducedTarget_ = std::make_unique<QOpenGLFramebufferObject>(small);
    if (!reducedTarget_->isValid()) {
        drawTimed();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    renderer_->setPatientView(patientView());
    renderer_->draw(doc_->settings(), reducedTarget_->handle(), small);
    renderer_->reshape(full, defaultFramebufferObject());
    QOpenGLFramebufferObject::blitFramebuffer(nullptr, QRect(QPoint(), full), reducedTarget_.get(),
                                              QRect(QPoint(), small), GL_COLOR_BUFFER_BIT,
                                              GL_LINEAR);
    gl().glFinish();
    // Small frames cost more per pixel than full ones (every ray has its
    // set-up, every pass its draw): what they cost is what the next factor
    // is chosen from while the drag lasts.
    const double fullMegapixels = double(full.width()) * double(full.height()) / 1.0e6;
    reducedMsPerMegapixel_ =
        double(clock.nsecsElapsed()) / 1.0e6 * double(factor * factor) / fullMegapixels;
    CheckGLError(GLCheckPlace::kFrameEnd);
}

CocoaOpenGLView::FrameInputs CocoaOpenGLView::frameInputs() const
{
    return {doc_ ? doc_->settings() : SettingsSet{},
            renderer_ ? renderer_->colourTableVersion() : 0,
            renderer_ ? renderer_->volumeVersion() : 0,
            drawableSize(),
            defaultFramebufferObject(),
            disabledShortcuts_,
            patientView()};
}

void CocoaOpenGLView::contextAboutToBeDestroyed()
{
    shownFrame_.reset();
    // Every name goes with the context; the next one is set up afresh.
    makeCurrent();
    reducedTarget_.reset();
    renderer_.reset();
    setUp_ = false;
}

void CocoaOpenGLView::frameShown()
{
    if (!shownFrame_ || shownFrame_->volume == 0 || !renderer_ || renderer_->hasAllPrograms())
        return;
    StartupTimeline::mark("view: frame on screen");
    // The first frame built only its own programs; the others are built once
    // the event loop has nothing else to do, so that a later change of
    // method does not wait for a compiler. A change that comes first builds
    // its program in that frame.
    QTimer::singleShot(0, this, [this] {
        if (setUp_ && renderer_ && context())
            withViewContext([this] { renderer_->buildRemainingPrograms(); });
    });
}

void CocoaOpenGLView::animationTimer()
{
    // Settings take effect at the next tick, since the passes read them
    // live. A tick with nothing new asks for nothing: even showing the same
    // frame again costs the window's composition, a large part of a core
    // in software GL at a window's size.
    if (!shownFrame_ || frameInputs() != *shownFrame_)
        update();
}

// --- set-up, size change, drawing --------------------------------------------

void CocoaOpenGLView::prepareOpenGL()
{
    if (setUp_)
        return;
    StartupTimeline::mark("view: GL context");
    renderer_ = std::make_unique<VolumeRenderer>();
    renderer_->setDisabledShortcuts(disabledShortcuts_);
    // The colour table comes before the volume, whose bricks it classifies.
    uploadColourTable();
    setUp_ = true;
    // The gradients of a lit first frame are computed on other threads
    // while its programs compile here and its voxels go up.
    if (doc_ && pending_)
        renderer_->prefetchGradients(*pending_, doc_->settings());
    if (doc_)
        renderer_->buildProgramsFor(doc_->settings());
    // A context made anew (the widget moved to another window) shows the
    // volume the last one showed; it fitted then.
    if (shown_ && !pending_)
        renderer_->upload(*shown_);
    showPendingVolumes();
}

QSize CocoaOpenGLView::drawableSize() const
{
    // Qt keeps the drawable in step with the widget, in whole device pixels.
    return size() * devicePixelRatio();
}

void CocoaOpenGLView::prefetchGradients(const Volume& volume)
{
    if (doc_)
        renderer_->prefetchGradients(volume, doc_->settings());
}

void CocoaOpenGLView::drawRect()
{
    if (!setUp_ || !doc_) {
        gl().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    renderer_->setPatientView(patientView());
    renderer_->draw(doc_->settings(), defaultFramebufferObject(), drawableSize());
    // Presenting is the widget's business: Qt composes its framebuffer into
    // the window after this returns.
}

bool CocoaOpenGLView::renderFrameSynchronously()
{
    if (!context())
        return false;
    bool drawn = false;
    withViewContext([this, &drawn] {
        drawRect();
        gl().glFinish();
        drawn = setUp_;
    });
    return drawn;
}

QImage CocoaOpenGLView::renderImage(QSize size)
{
    QImage image;
    if (!context() || !setUp_ || size.isEmpty())
        return image;
    withViewContext([this, size, &image] {
        renderer_->setPatientView(patientView());
        image = renderer_->drawImage(doc_->settings(), size);
    });
    return image;
}

// --- the volume -------------------------------------------------------------

void CocoaOpenGLView::showPendingVolumes()
{
    // A handler of the signals may give the next volume at once.
    while (pending_) {
        Volume volume = std::move(*pending_);
        std::optional<PatientSpace> patient = std::move(pendingPatient_);
        pending_.reset();
        pendingPatient_.reset();
        prefetchGradients(volume);
        // A volume that cannot be shown leaves the one on screen whole.
        if (const QString refusal = renderer_->upload(volume); !refusal.isEmpty()) {
            Q_EMIT volumeRefused(refusal);
            continue;
        }
        // Kept for reading voxels under the pointer; the texture holds
        // the same.
        shown_ = std::move(volume);
        shownPatient_ = std::move(patient);
        Q_EMIT volumeShown();
        // A handler may have made another context current.
        makeCurrent();
    }
}

// --- the colour table -------------------------------------------------------

ColourTable::Bytes CocoaOpenGLView::currentColourTable() const
{
    if (!doc_)
        return {};
    return ColourTable::build(ColourTable::forMode(doc_->settings().modusPopUp,
                                                   doc_->transferFunction2DView(),
                                                   doc_->transferFunction3DView()));
}

void CocoaOpenGLView::uploadColourTable()
{
    if (!doc_)
        return;
    renderer_->upload(currentColourTable());
}
