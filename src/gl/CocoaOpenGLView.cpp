#include "CocoaOpenGLView.h"

#include "BrickTexture.h"
#include "CheckGLError.h"
#include "CurrentContextGuard.h"
#include "FatalError.h"
#include "GlFunctions.h"
#include "GradientTexture.h"
#include "GradientVolume.h"
#include "OffscreenTargets.h"
#include "RayCastingPass.h"
#include "RenderDocument.h"
#include "RenderMethods.h"
#include "SettingsSet.h"
#include "ShaderSet.h"
#include "SlicePass.h"
#include "TransferFunctionTexture.h"
#include "Volume.h"
#include "VolumeMemoryError.h"
#include "VolumeTexture.h"

#include <GL/glu.h>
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

// The window composes the view opaque, taking each pixel's colour as drawn
// and ignoring its alpha; an image converted the usual way would divide the
// colour by the alpha instead. Same bytes, alpha set to opaque.
QImage opaqueAsShown(const QImage& drawn)
{
    QImage image = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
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
}

CocoaOpenGLView::~CocoaOpenGLView()
{
    timer->stop();
    // The context goes with the base; nothing of ours may run by then.
    disconnect(contextConnection_);
    if (reducedTarget_ && context()) {
        makeCurrent();
        reducedTarget_.reset();
        doneCurrent();
    }
}

QSurfaceFormat CocoaOpenGLView::pixelFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(1);
    return format;
}

void CocoaOpenGLView::setDoc(RenderDocument* document)
{
    doc_ = document;
    if (doc_ && setUp_)
        withViewContext([this] { uploadColourTable(); });
}

template <typename F> void CocoaOpenGLView::withViewContext(F&& operation)
{
    const CurrentContextGuard restore;
    makeCurrent();
    fatalOnException(operation);
}

void CocoaOpenGLView::setVolume(Volume volume)
{
    pending_ = std::move(volume);
    if (setUp_)
        withViewContext([this] { showPendingVolumes(); });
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

void CocoaOpenGLView::resizeGL(int w, int h)
{
    // Qt has made the widget's framebuffer anew: nothing drawn survives.
    shownFrame_.reset();
    fatalOnException([this, w, h] { reshape(w, h); });
}

void CocoaOpenGLView::paintGL()
{
    fatalOnException([this] {
        ensureShaped();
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
    });
}

int CocoaOpenGLView::reductionFor(const FrameInputs& inputs)
{
    // A change that follows another closely is part of a drag (the view, a
    // slider, an editor point): drawn at a resolution the frame budget
    // allows, and in full once the changes stop.
    const bool moving = lastChangeMs_ >= 0 && sinceStart_.elapsed() - lastChangeMs_ < kSettleMs;
    if (!interactiveQuality_ || !moving || !setUp_ || inputs.w == 0 || inputs.h == 0)
        return 1;
    // The cost of a frame grows with its pixels; at the start of a drag the
    // full frames tell it, then the small ones already drawn.
    const double perMegapixel =
        shownReduced_ && reducedMsPerMegapixel_ > 0 ? reducedMsPerMegapixel_ : msPerMegapixel_;
    const double fullMs = perMegapixel * double(inputs.w) * double(inputs.h) / 1.0e6;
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
    if (!setUp_ || state_.w == 0 || state_.h == 0)
        return;
    gl().glFinish();
    const double megapixels = double(state_.w) * double(state_.h) / 1.0e6;
    const double measured = double(clock.nsecsElapsed()) / 1.0e6 / megapixels;
    // Smoothed, so that one slow frame does not swing the resolution.
    msPerMegapixel_ = msPerMegapixel_ > 0 ? 0.5 * (msPerMegapixel_ + measured) : measured;
}

void CocoaOpenGLView::drawReduced(int factor)
{
    // The passes draw a smaller frame into a target of their own, which is
    // then stretched over the drawable.
    const QSize full(int(state_.w), int(state_.h));
    const QSize small((full.width() + factor - 1) / factor, (full.height() + factor - 1) / factor);
    if (!reducedTarget_ || reducedTarget_->size() != small)
        reducedTarget_ = std::make_unique<QOpenGLFramebufferObject>(small);
    if (!reducedTarget_->isValid()) {
        drawTimed();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    exportFramebuffer_ = reducedTarget_->handle();
    reshape(small.width(), small.height());
    drawRect();
    exportFramebuffer_ = 0;
    reshape(full.width(), full.height());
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
            colourTableVersion_,
            volumeVersion_,
            state_.w,
            state_.h,
            defaultFramebufferObject(),
            disabledShortcuts_};
}

void CocoaOpenGLView::contextAboutToBeDestroyed()
{
    shownFrame_.reset();
    if (reducedTarget_) {
        makeCurrent();
        reducedTarget_.reset();
    }
    state_.forgetGpuObjects();
    shapedSize_ = QSize(-1, -1);
    setUp_ = false;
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
    // The swap interval is part of the format the context was made with.
    QOpenGLFunctions_2_0& f = gl();
    f.glShadeModel(GL_SMOOTH);
    f.glEnable(GL_CULL_FACE);
    f.glEnable(GL_TEXTURE_1D);
    f.glEnable(GL_TEXTURE_RECTANGLE_ARB);
    f.glEnable(GL_TEXTURE_3D);
    f.glGenTextures(1, &state_.voxel_texture);
    f.glGenTextures(1, &state_.transfer_function_texture);
    f.glGenTextures(1, &state_.brick_texture);
    f.glGenTextures(1, &state_.gradient_texture);

    // The colour table comes before the volume, whose bricks it classifies.
    uploadColourTable();
    ShaderSet::build(gl(), state_);
    setUp_ = true;
    // A context made anew (the widget moved to another window) shows the
    // volume the last one showed; it fitted then.
    if (shown_ && !pending_)
        uploadVolume(*shown_);
    showPendingVolumes();
}

void CocoaOpenGLView::reshape(int width, int height)
{
    // Qt keeps the drawable in step with the widget; the sizes come in whole
    // device pixels.
    state_.w = std::uint32_t(qMax(width, 0));
    state_.h = std::uint32_t(qMax(height, 0));
    shapedSize_ = QSize(width, height);

    QOpenGLFunctions_2_0& f = gl();
    f.glMatrixMode(GL_PROJECTION);
    f.glLoadIdentity();
    f.glViewport(0, 0, GLsizei(state_.w), GLsizei(state_.h));
    // An empty drawable has no extent to map (glOrtho would reject it).
    if (state_.w > 0 && state_.h > 0)
        gluOrtho2D(0, GLdouble(state_.w), 0, GLdouble(state_.h));
    f.glMatrixMode(GL_MODELVIEW);
    OffscreenTargets::reshape(f, *context()->functions(), state_, windowFramebuffer());
}

void CocoaOpenGLView::ensureShaped()
{
    // A widget that was never shown is painted (grabFramebuffer) without a
    // size change first; make sure the targets match the drawable.
    const QSize drawable = size() * devicePixelRatio();
    if (drawable != shapedSize_ || state_.fboFront == 0)
        reshape(drawable.width(), drawable.height());
}

GLuint CocoaOpenGLView::windowFramebuffer() const
{
    return exportFramebuffer_ ? exportFramebuffer_ : defaultFramebufferObject();
}

// Only the lit methods read gradients, and computing them takes longer than
// the rest of a load's GPU set-up (about 0.1 s for the beetle) and twice the
// voxels' memory: they are made when a lit method is first drawn for a
// volume. Without the memory for them the volume is drawn unlit.
bool CocoaOpenGLView::isLit(int method3D)
{
    return method3D == RenderMethods::ShadedCompositing3D ||
           method3D == RenderMethods::Isosurface3D;
}

// When the document will draw lit, the gradients are made on other threads
// while the rest of the set-up (uploads, programs, targets) goes on here.
void CocoaOpenGLView::prefetchGradients()
{
    if (!doc_)
        return;
    const SettingsSet& settings = doc_->settings();
    if (RenderMethods::is2D(settings.modusPopUp) || !isLit(settings.method3DPopUp))
        return;
    const Volume& v = *shown_;
    pendingGradients_ =
        std::async(std::launch::async, [x = v.x(), y = v.y(), z = v.z(), voxels = v.voxelBytes(),
                                        spacing = v.spacing()] {
            return GradientVolume::compute(x, y, z, voxels, spacing);
        });
}

void CocoaOpenGLView::ensureGradients(int method3D)
{
    if (!isLit(method3D) || gradientsVersion_ == volumeVersion_ || !shown_)
        return;
    gradientsVersion_ = volumeVersion_;
    try {
        std::future<GradientVolume> pending = std::move(pendingGradients_);
        const GradientVolume gradients =
            pending.valid() ? pending.get()
                            : GradientVolume::compute(shown_->x(), shown_->y(), shown_->z(),
                                                      shown_->voxelBytes(), shown_->spacing());
        GradientTexture::upload(gl(), state_.gradient_texture, gradients);
    } catch (const std::bad_alloc&) {
        FatalError::writeToStandardError(
            tr("Not enough memory for the lighting of a volume of %1 × %2 × %3; it is drawn "
               "unlit.\n")
                .arg(shown_->x())
                .arg(shown_->y())
                .arg(shown_->z()));
    }
}

void CocoaOpenGLView::drawRect()
{
    QOpenGLFunctions_2_0& f = gl();
    f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A view whose first volume is still being read shows nothing yet.
    if (!setUp_ || !doc_ || !state_.hasVolume())
        return;
    const SettingsSet& settings = doc_->settings();
    if (RenderMethods::is2D(settings.modusPopUp))
        SlicePass::draw(f, state_, settings, disabledShortcuts_);
    else {
        ensureGradients(settings.method3DPopUp);
        RayCastingPass::draw(f, *context()->functions(), state_, settings, windowFramebuffer(),
                             disabledShortcuts_);
    }
    CheckGLError(GLCheckPlace::kFrameEnd);
    // Presenting is the widget's business: Qt composes its framebuffer into
    // the window after this returns.
}

bool CocoaOpenGLView::renderFrameSynchronously()
{
    if (!context())
        return false;
    bool drawn = false;
    withViewContext([this, &drawn] {
        ensureShaped();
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
        QOpenGLFramebufferObject target(size);
        if (!target.isValid())
            return;
        // The passes draw into "the window" and size their own targets from
        // it; the export target plays that part for one frame.
        exportFramebuffer_ = target.handle();
        reshape(size.width(), size.height());
        drawRect();
        gl().glFinish();
        image = opaqueAsShown(target.toImage());
        exportFramebuffer_ = 0;
        // Back to the drawable at once, so that the view's state describes
        // what is on screen again.
        const QSize drawable = QWidget::size() * devicePixelRatio();
        reshape(drawable.width(), drawable.height());
    });
    return image;
}

// --- the volume -------------------------------------------------------------

void CocoaOpenGLView::showPendingVolumes()
{
    // A handler of the signals may give the next volume at once.
    while (pending_) {
        Volume volume = std::move(*pending_);
        pending_.reset();
        if (const QString refusal = uploadVolume(volume); !refusal.isEmpty()) {
            Q_EMIT volumeRefused(refusal);
            continue;
        }
        // Kept for reading voxels under the pointer; the texture holds
        // the same. Gradients still being made read the old one.
        if (pendingGradients_.valid())
            pendingGradients_.wait();
        pendingGradients_ = {};
        shown_ = std::move(volume);
        prefetchGradients();
        Q_EMIT volumeShown();
        // A handler may have made another context current.
        makeCurrent();
    }
}

QString CocoaOpenGLView::uploadVolume(Volume& volume)
{
    // Whatever can fail comes before the first texture changes, so that a
    // volume that cannot be shown leaves the one on screen whole.
    if (const QString refusal = VolumeTexture::refusal(gl(), volume); !refusal.isEmpty())
        return refusal;
    std::optional<BrickGrid> bricks;
    try {
        bricks = BrickGrid::compute(volume.x(), volume.y(), volume.z(), volume.voxelBytes());
    } catch (const std::bad_alloc&) {
        return VolumeMemoryError::message({volume.x(), volume.y(), volume.z()});
    }
    state_.voxels = &volume;
    ++volumeVersion_;
    VolumeTexture::upload(gl(), state_.voxel_texture, volume);
    state_.setStatistics(volume.statistics());
    state_.bricks = std::move(*bricks);
    // Gradients wait for the first lit frame (ensureGradients); the old
    // volume's go now rather than stay in memory beside the new one.
    GradientTexture::uploadUnlit(gl(), state_.gradient_texture);
    state_.setOccupancy(BrickTexture::upload(gl(), state_.brick_texture, state_.bricks,
                                             currentColourTable(), TextureUnit::kVoxels));
    state_.voxels = nullptr;
    return QString();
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
    const ColourTable::Bytes table = currentColourTable();
    ++colourTableVersion_;
    TransferFunctionTexture::upload(gl(), state_.transfer_function_texture, table);
    state_.setOccupancy(BrickTexture::upload(gl(), state_.brick_texture, state_.bricks, table,
                                             TextureUnit::kTransferFunction));
}
