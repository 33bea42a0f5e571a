#include "CocoaOpenGLView.h"

#include "BackgroundJob.h"
#include "CheckGLError.h"
#include "CurrentContextGuard.h"
#include "FatalError.h"
#include "GlFunctions.h"
#include "NamedException.h"
#include "RenderDocument.h"
#include "SettingsSet.h"
#include "Volume.h"
#include "VolumeFormatError.h"
#include "VolumeHeader.h"
#include "VolumeMemoryError.h"
#include "VolumeReadCancelled.h"
#include "VolumeRenderer.h"
#include "VolumeSource.h"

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
            disabledShortcuts_};
}

void CocoaOpenGLView::contextAboutToBeDestroyed()
{
    shownFrame_.reset();
    // Every name goes with the context; the next one is set up afresh.
    makeCurrent();
    reducedTarget_.reset();
    renderer_.reset();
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
    renderer_ = std::make_unique<VolumeRenderer>();
    renderer_->setDisabledShortcuts(disabledShortcuts_);
    loadVolume();
    uploadColourTable();
    settingUp_ = false;
    setUp_ = true;
}

QSize CocoaOpenGLView::drawableSize() const
{
    // Qt keeps the drawable in step with the widget, in whole device pixels.
    return size() * devicePixelRatio();
}

void CocoaOpenGLView::prefetchGradients()
{
    renderer_->prefetchGradients(doc_->settings());
}

void CocoaOpenGLView::drawRect()
{
    if (!setUp_ || !doc_) {
        gl().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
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
    withViewContext([this, size, &image] { image = renderer_->drawImage(doc_->settings(), size); });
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
            if (!viewState().hasVolume()) {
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
    if (viewState().hasVolume())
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
    // A volume that cannot be shown leaves the one on screen whole.
    failure->message = renderer_->upload(volume);
    if (!failure->message.isEmpty()) {
        failure->chosenFile = doc_->datasetIndex() >= VolumeSource::kFirstFileIndex;
        return false;
    }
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
    renderer_->upload(currentColourTable());
}
