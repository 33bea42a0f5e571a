#pragma once

#include "Bzip2.h"
#include "ColourTable.h"
#include "ResourceLocator.h"
#include "SettingsSet.h"
#include "SourceIntensities.h"
#include "ViewState.h"
#include "Volume.h"
#include "VolumeRenderer.h"
#include "VolumeSource.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMetaObject>
#include <QOpenGLWidget>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class BackgroundJob;
class QOpenGLFramebufferObject;
class QTimer;
class RenderDocument;

// The view that shows a document's volume. The drawing is its
// VolumeRenderer's, made with the context and gone with it; the view keeps
// the redraw timer, the cache of the frame on screen and the lower
// resolution while a drag lasts, and hands the renderer the document's
// settings at the moment of use. The widget's own framebuffer stands for
// "the window".
//
// The context's callbacks map onto the view's operations: initializeGL runs
// prepareOpenGL, resizeGL runs reshape, paintGL runs drawRect. Until set-up
// has completed a frame only clears, so that a nested event loop during
// set-up (the file chooser, an alert) never draws into a half-prepared state.
// A 0.1 s timer asks for a frame; Qt's timers also fire while the mouse is
// tracked, so the image follows a dragged slider.
class CocoaOpenGLView : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit CocoaOpenGLView(QWidget* parent = nullptr);
    ~CocoaOpenGLView() override;

    // A double-buffered compatibility-profile context: the passes need the
    // fixed-function matrix stacks, light 0, client arrays and immediate-mode
    // quads. Swap interval 1.
    static QSurfaceFormat pixelFormat();

    // The document whose settings and transfer functions the view reads.
    // Non-owning: the document owns the window that holds this view. Set it
    // before the view is first shown; if the context already exists by then,
    // set-up runs here.
    void setDoc(RenderDocument* document);
    RenderDocument* doc() const { return doc_; }

    // Reloads the volume named by the document's dataset setting. Makes this
    // view's context current for the duration (and restores the previous
    // one), so it may be called from anywhere; before set-up it does nothing,
    // since set-up loads the volume. The sender is ignored.
    void loadData(QObject* sender);
    // Rebuilds the colour table from the document's transfer function of the
    // current mode; the same rules as loadData.
    void loadTransferFunction(QObject* sender);

    // Where the built-in datasets are looked for; the application's share
    // directory unless set.
    void setResourceLocator(const ResourceLocator& resources);

    // How a volume file the user chose but that cannot be used is reported:
    // the message as the fatal errors have it, and in words which file and
    // what was wrong with it ("“a.dat”: header says …"). The default writes
    // both to standard error and shows the critical "Quenfar" alert with the
    // detail as its informative text; the previous volume is kept either
    // way.
    using FailureHandler = std::function<void(const QString& message, const QString& detail)>;
    void setChosenFileFailureHandler(FailureHandler handler);

    // Files of the other formats (read by the reader process, which takes
    // its time) are read on a thread of their own when this is on, so that
    // the window stays usable: loadData returns at once, the volume on
    // screen stays until the new one is read, and volumeReadStarted and
    // volumeReadEnded frame the wait. Off unless asked for (the document
    // window asks): without it a read is done before loadData returns, as
    // the command line and the view's tests want.
    void setBackgroundReads(bool on) { backgroundReads_ = on; }
    // Whether a read on its own thread is under way, and of which file.
    bool isReadingVolume() const { return backgroundRead_ != nullptr; }
    QString readingVolumePath() const { return readingPath_; }
    // Ends the read under way (the reader is killed); what is shown stays,
    // and volumeReadEnded follows without an alert.
    void cancelVolumeRead();

    // Follows the inflation of a volume file the user picked (the document
    // shows progress for large ones).
    void setInflationProgress(InflationProgress progress)
    {
        inflationProgress_ = std::move(progress);
    }

    // What the renderer draws from (sizes, statistics, names); all zero
    // before set-up.
    const ViewState& viewState() const;
    // The volume on screen with its voxels, or nullptr before the first
    // load: what the pointer readout and the histograms read.
    const Volume* shownVolume() const { return shown_ ? &*shown_ : nullptr; }
    // The file the volume on screen came from when the user chose it; empty
    // for a built-in dataset.
    QString shownVolumePath() const { return shownPath_; }
    // How the file on screen was mapped to 12-bit intensities, for a file of
    // another format; none for .dat files and the built-in datasets.
    const std::optional<SourceIntensities>& shownIntensities() const { return shownIntensities_; }
    bool isSetUp() const { return setUp_; }
    QTimer* redrawTimer() const { return timer; }

    // Draws one frame into the widget's framebuffer now and waits for the GL
    // to finish it: for timing. False when there is no context or set-up has
    // not completed (then it only cleared).
    bool renderFrameSynchronously();

    // The largest side an image of renderImage may have, for the export and
    // the command line alike: what the GL's targets are sure to hold.
    static constexpr int kMaxImageSide = VolumeRenderer::kMaxImageSide;

    // One frame of `size` device pixels drawn by the same passes into an
    // off-screen target and read back (opaque RGB): the exported image and
    // the command line's. The view's own drawable is left as it was. A null
    // image when there is no context, set-up has not completed, the size is
    // empty or the GL cannot make a target that large.
    QImage renderImage(QSize size);

    // The benchmark's switch for early ray termination and empty-space
    // skipping (RayCastingPass bits); 0 keeps both.
    void setDisabledShortcuts(int mask);

    // Frames the widget's paint drew, and those it showed again because
    // nothing they depend on had changed.
    int framesDrawn() const { return framesDrawn_; }
    int framesReused() const { return framesReused_; }

    // While changes follow one another (a drag), frames are drawn at a
    // lower resolution chosen from the last frames' times, so that the
    // passes take about kFrameBudgetMs (and a frame, with the window's
    // composition, about 50 ms); kSettleMs after the last change a full
    // frame follows. Off unless asked for (the document window asks):
    // exports, the command line and the tests see full frames only.
    void setInteractiveQuality(bool on) { interactiveQuality_ = on; }
    static constexpr double kFrameBudgetMs = 35;
    // Another budget (tests, to see reduced frames at any speed).
    void setFrameBudgetMs(double ms) { frameBudgetMs_ = ms; }
    static constexpr int kSettleMs = 150;
    static constexpr int kMaxReduction = 8;
    // Whether the frame on screen was drawn at a lower resolution.
    bool showsReducedFrame() const { return shownReduced_; }

Q_SIGNALS:
    // A volume was read and uploaded; shownVolume() is the new one.
    void volumeLoaded();
    // A read on its own thread began (setBackgroundReads), and ended: after
    // volumeLoaded, after the failure was reported, or cancelled.
    void volumeReadStarted(const QString& path);
    void volumeReadEnded();

protected:
    bool event(QEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    // Everything a frame depends on: the settings the passes read, which
    // colour table and which volume the textures hold, the drawable and the
    // target the frame goes to.
    struct FrameInputs {
        SettingsSet settings;
        quint64 colourTable = 0;
        quint64 volume = 0;
        QSize size;
        GLuint target = 0;
        int shortcuts = 0;

        bool operator==(const FrameInputs&) const = default;
    };
    FrameInputs frameInputs() const;
    int reductionFor(const FrameInputs& inputs);
    void changeDrawn();
    void drawTimed();
    void drawReduced(int factor);

    void animationTimer();
    void prepareOpenGL();
    // prepareOpenGL now, or from the event loop when it would ask the user
    // for a file in the middle of an event (the window's show).
    void setUpWhenSafe();
    void drawRect();
    QSize drawableSize() const;

    // Why a volume did not make it to the screen: the message of the alert
    // or the fatal error, the words for the file, whether the user chose it.
    struct LoadFailure {
        QString message;
        QString detail;
        QString path;
        bool chosenFile = false;
    };

    // A volume as read, before it is uploaded, with where it came from.
    struct ReadVolume {
        Volume volume;
        QString path; // of a chosen file; empty for a built-in dataset
        std::optional<SourceIntensities> intensities;
    };
    // What a read on its own thread hands back: the volume or why not.
    struct ReadResult {
        std::optional<ReadVolume> volume;
        std::exception_ptr error;
    };

    void loadVolume();
    void startBackgroundRead(const VolumeSource::Choice& choice);
    void finishBackgroundRead(ReadResult& result, const QString& path);
    static ReadVolume volumeOf(VolumeSource::Block block);
    // Uploads and shows a volume that was read, or reports the failure.
    // False when nothing is left to show and the selection went back to a
    // built-in dataset, which is to be loaded next.
    bool showVolume(std::optional<Volume> volume, LoadFailure* failure);
    std::optional<Volume> readVolume(const std::optional<VolumeSource::Choice>& choice,
                                     LoadFailure* failure);
    static void describeFailure(std::exception_ptr error, LoadFailure* failure);
    bool uploadVolume(Volume& volume, LoadFailure* failure);
    void uploadColourTable();
    void prefetchGradients();
    ColourTable::Bytes currentColourTable() const;
    void reportChosenFileFailure(const QString& message, const QString& detail);
    static QString explainChosenFileFailure(const QString& path, const QString& detail);
    void contextAboutToBeDestroyed();

    template <typename F> void withViewContext(F&& operation);

    QTimer* timer = nullptr; // the redraw timer, a child of the view
    RenderDocument* doc_ = nullptr;
    ResourceLocator resources_;
    std::optional<Volume> shown_;
    QString shownPath_;
    QString readPath_; // of the volume readVolume returned last
    std::optional<SourceIntensities> shownIntensities_;
    std::optional<SourceIntensities> readIntensities_; // of that volume
    FailureHandler chosenFileFailure_;
    InflationProgress inflationProgress_;
    QMetaObject::Connection contextConnection_;
    bool setUpPending_ = false; // the context came before the document
    bool settingUp_ = false;
    int eventDepth_ = 0; // inside the handling of an event of the view
    bool setUp_ = false;
    int disabledShortcuts_ = 0;
    std::optional<FrameInputs> shownFrame_; // of the frame in the widget's framebuffer
    int framesDrawn_ = 0;
    int framesReused_ = 0;
    bool interactiveQuality_ = false;
    bool shownReduced_ = false;
    QElapsedTimer sinceStart_;
    qint64 lastChangeMs_ = -1;         // when a frame with new inputs was last finished
    double msPerMegapixel_ = 0;        // of full frames, smoothed
    double reducedMsPerMegapixel_ = 0; // the last small frame's, per full megapixel
    double frameBudgetMs_ = kFrameBudgetMs;
    QTimer* settle_ = nullptr; // a child of the view
    std::unique_ptr<QOpenGLFramebufferObject> reducedTarget_;
    // Made with the context and destroyed with it current.
    std::unique_ptr<VolumeRenderer> renderer_;
    bool backgroundReads_ = false;
    QString readingPath_; // of the read on its own thread
    // Declared last: it ends (and its thread with it) before anything it
    // reports to.
    std::unique_ptr<BackgroundJob> backgroundRead_;
};
