#include "CocoaOpenGLView.h"

#include "BackgroundJob.h"
#include "BrickTexture.h"
#include "CheckGLError.h"
#include "CurrentContextGuard.h"
#include "FatalError.h"
#include "GlFunctions.h"
#include "GradientTexture.h"
#include "GradientVolume.h"
#include "NamedException.h"
#include "OffscreenTargets.h"
#include "RayCastingPass.h"
#include "RenderDocument.h"
#include "RenderMethods.h"
#include "SettingsSet.h"
#include "ShaderSet.h"
#include "SlicePass.h"
#include "TransferFunctionTexture.h"
#include "Volume.h"
#include "VolumeFormatError.h"
#include "VolumeHeader.h"
#include "VolumeMemoryError.h"
#include "VolumeReadCancelled.h"
#include "VolumeSource.h"
#include "VolumeTexture.h"

#include <GL/glu.h>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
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

CocoaOpenGLView::CocoaOpenGLView(QWidget* parent)
    : QOpenGLWidget(parent), resources_(ResourceLocator::forApplication())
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
    if (doc_ && setUpPending_ && context()) {
        setUpPending_ = false;
        setUpWhenSafe();
    }
}

bool CocoaOpenGLView::event(QEvent* event)
{
    // The context is made from the events of the window's show (the first
    // resize, the show, a paint); grabbing a frame directly makes it outside
    // of any.
    ++eventDepth_;
    const bool handled = QOpenGLWidget::event(event);
    --eventDepth_;
    return handled;
}

void CocoaOpenGLView::setUpWhenSafe()
{
    // A volume the user is to pick asks in a modal dialog. Its event loop
    // must not run inside the window's show, where the context first
    // appears: the dialog would join the very widgets being shown. The
    // window is shown first, and the set-up follows from the event loop,
    // the dialog over the window.
    if (eventDepth_ > 0 && doc_->datasetIndex() >= VolumeSource::kFirstFileIndex) {
        QTimer::singleShot(0, this, [this] {
            if (!context() || setUp_)
                return;
            withViewContext([this] { prepareOpenGL(); });
            update();
        });
        return;
    }
    withViewContext([this] { prepareOpenGL(); });
}

void CocoaOpenGLView::setResourceLocator(const ResourceLocator& resources)
{
    resources_ = resources;
}

void CocoaOpenGLView::setChosenFileFailureHandler(FailureHandler handler)
{
    chosenFileFailure_ = std::move(handler);
}

template <typename F> void CocoaOpenGLView::withViewContext(F&& operation)
{
    const CurrentContextGuard restore;
    makeCurrent();
    fatalOnException(operation);
}

void CocoaOpenGLView::loadData(QObject* /*sender*/)
{
    if (setUp_)
        withViewContext([this] { loadVolume(); });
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
    if (!doc_) {
        setUpPending_ = true;
        return;
    }
    setUpWhenSafe();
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
    setUpPending_ = false;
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
    if (settingUp_ || setUp_)
        return;
    settingUp_ = true;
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

    // Both loads come before the programs: a program that fails to build
    // does so after the volume has been read.
    loadVolume();
    uploadColourTable();
    ShaderSet::build(gl(), state_);
    settingUp_ = false;
    setUp_ = true;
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

void CocoaOpenGLView::loadVolume()
{
    // A newer choice replaces a read still under way, which ends unheard.
    backgroundRead_.reset();
    for (;;) {
        LoadFailure failure;
        std::optional<VolumeSource::Choice> choice;
        try {
            choice = VolumeSource::chooseFile(*doc_, doc_->volumeFileChooser());
        } catch (const std::exception& e) {
            failure.message = QString::fromLocal8Bit(e.what());
        }
        // The file chooser runs a nested event loop, in which another view
        // may have made its own context current.
        makeCurrent();
        if (choice && backgroundReads_ && VolumeSource::isOtherFormatPath(choice->path)) {
            startBackgroundRead(*choice);
            return;
        }
        std::optional<Volume> volume;
        if (failure.message.isEmpty())
            volume = readVolume(choice, &failure);
        if (showVolume(std::move(volume), &failure))
            return;
    }
}

void CocoaOpenGLView::startBackgroundRead(const VolumeSource::Choice& choice)
{
    auto result = std::make_shared<ReadResult>();
    backgroundRead_ = std::make_unique<BackgroundJob>(
        this,
        [choice, result](std::stop_token stop) {
            try {
                result->volume = volumeOf(VolumeSource::readChosen(choice, {}, std::move(stop)));
            } catch (...) {
                result->error = std::current_exception();
            }
        },
        [this, result, path = choice.path] { finishBackgroundRead(*result, path); });
    readingPath_ = choice.path;
    Q_EMIT volumeReadStarted(choice.path);
}

void CocoaOpenGLView::finishBackgroundRead(ReadResult& result, const QString& path)
{
    backgroundRead_.reset();
    readingPath_.clear();
    withViewContext([this, &result, &path] {
        LoadFailure failure;
        failure.path = path;
        failure.chosenFile = true;
        bool cancelled = false;
        if (result.error) {
            try {
                std::rethrow_exception(result.error);
            } catch (const VolumeReadCancelled&) {
                cancelled = true;
            } catch (...) {
                describeFailure(std::current_exception(), &failure);
            }
        } else {
            readPath_ = result.volume->path;
            readIntensities_ = result.volume->intensities;
        }
        if (cancelled) {
            // Nothing to keep yet: go on as a cancelled choice would.
            if (!state_.hasVolume()) {
                doc_->selectDatasetSilently(VolumeSource::kCancelFallbackIndex);
                loadVolume();
            }
        } else if (!showVolume(result.volume ? std::optional(std::move(result.volume->volume))
                                             : std::nullopt,
                               &failure)) {
            loadVolume();
        }
    });
    Q_EMIT volumeReadEnded();
}

CocoaOpenGLView::ReadVolume CocoaOpenGLView::volumeOf(VolumeSource::Block block)
{
    const std::optional<VolumeHeader> header = VolumeHeader::parse(block.bytes);
    try {
        ReadVolume read{Volume::fromBlock(std::move(block.bytes), std::move(block.blockOwner)),
                        block.origin == VolumeSource::Origin::ChosenFile ? block.path : QString(),
                        block.intensities};
        // A file's spacing that is not a positive number leaves it 1 × 1 × 1.
        read.volume.setSpacing(block.spacing);
        return read;
    } catch (const std::bad_alloc&) {
        if (!header)
            throw;
        throw VolumeMemoryError(*header);
    }
}

bool CocoaOpenGLView::showVolume(std::optional<Volume> volume, LoadFailure* failure)
{
    if (volume && uploadVolume(*volume, failure)) {
        // Kept for reading voxels under the pointer; the texture holds
        // the same. Gradients still being made read the old one.
        if (pendingGradients_.valid())
            pendingGradients_.wait();
        pendingGradients_ = {};
        shown_ = std::move(volume);
        prefetchGradients();
        shownPath_ = readPath_;
        shownIntensities_ = readIntensities_;
        Q_EMIT volumeLoaded();
        return true;
    }
    if (!failure->chosenFile)
        FatalError::report(failure->message);
    // A file the user picked is the user's to mend: say so and keep what
    // is shown. Ending the process here would lose every open document's
    // work.
    reportChosenFileFailure(failure->message,
                            explainChosenFileFailure(failure->path, failure->detail));
    makeCurrent();
    if (state_.hasVolume())
        return true;
    // Nothing to keep yet: go on as a cancelled choice would.
    doc_->selectDatasetSilently(VolumeSource::kCancelFallbackIndex);
    return false;
}

std::optional<Volume> CocoaOpenGLView::readVolume(const std::optional<VolumeSource::Choice>& choice,
                                                  LoadFailure* failure)
{
    try {
        VolumeSource::Block block;
        if (choice) {
            failure->path = choice->path;
            block = VolumeSource::readChosen(*choice, inflationProgress_);
        } else {
            block = VolumeSource::read(*doc_, doc_->volumeFileChooser(), resources_);
        }
        ReadVolume read = volumeOf(std::move(block));
        readPath_ = read.path;
        readIntensities_ = read.intensities;
        return std::move(read.volume);
    } catch (...) {
        describeFailure(std::current_exception(), failure);
    }
    // A cancelled choice has already moved the selection to a built-in
    // dataset, so the index tells the origin.
    failure->chosenFile = doc_->datasetIndex() >= VolumeSource::kFirstFileIndex;
    return std::nullopt;
}

void CocoaOpenGLView::describeFailure(std::exception_ptr error, LoadFailure* failure)
{
    try {
        std::rethrow_exception(error);
    } catch (const NamedException& e) {
        failure->message = QString::fromLocal8Bit(e.what());
        failure->detail = tr("it is damaged, or it is not a bzip2 file");
    } catch (const VolumeFormatError& e) {
        failure->message = QString::fromLocal8Bit(e.what());
        failure->detail = e.detail();
    } catch (const std::exception& e) {
        failure->message = QString::fromLocal8Bit(e.what());
    }
}

void CocoaOpenGLView::cancelVolumeRead()
{
    if (backgroundRead_)
        backgroundRead_->requestStop();
}

bool CocoaOpenGLView::uploadVolume(Volume& volume, LoadFailure* failure)
{
    // Whatever can fail comes before the first texture changes, so that a
    // volume that cannot be shown leaves the one on screen whole.
    failure->message = VolumeTexture::refusal(gl(), volume);
    if (!failure->message.isEmpty()) {
        failure->chosenFile = doc_->datasetIndex() >= VolumeSource::kFirstFileIndex;
        return false;
    }
    std::optional<BrickGrid> bricks;
    try {
        bricks = BrickGrid::compute(volume.x(), volume.y(), volume.z(), volume.voxelBytes());
    } catch (const std::bad_alloc&) {
        failure->message = VolumeMemoryError::message({volume.x(), volume.y(), volume.z()});
        failure->chosenFile = doc_->datasetIndex() >= VolumeSource::kFirstFileIndex;
        return false;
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
    return true;
}

QString CocoaOpenGLView::explainChosenFileFailure(const QString& path, const QString& detail)
{
    const QString name = QFileInfo(path).fileName();
    if (detail.isEmpty())
        return tr("“%1” could not be loaded.").arg(name);
    return tr("“%1”: %2.").arg(name, detail);
}

void CocoaOpenGLView::reportChosenFileFailure(const QString& message, const QString& detail)
{
    if (chosenFileFailure_) {
        chosenFileFailure_(message, detail);
        return;
    }
    FatalError::writeToStandardError(message + QLatin1Char('\n') + detail + QLatin1Char('\n'));
    FatalError::showAlert(message, detail, FatalError::fileAlertTitle());
}

// --- the colour table -------------------------------------------------------

ColourTable::Bytes CocoaOpenGLView::currentColourTable() const
{
    return ColourTable::build(ColourTable::forMode(doc_->settings().modusPopUp,
                                                   doc_->transferFunction2DView(),
                                                   doc_->transferFunction3DView()));
}

void CocoaOpenGLView::uploadColourTable()
{
    const ColourTable::Bytes table = currentColourTable();
    ++colourTableVersion_;
    TransferFunctionTexture::upload(gl(), state_.transfer_function_texture, table);
    state_.setOccupancy(BrickTexture::upload(gl(), state_.brick_texture, state_.bricks, table,
                                             TextureUnit::kTransferFunction));
}
