#pragma once

#include "ColourTable.h"
#include "PatientSpace.h"
#include "PatientView.h"
#include "SettingsSet.h"
#include "ViewState.h"
#include "Volume.h"
#include "VolumeRenderer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMetaObject>
#include <QOpenGLWidget>
#include <memory>
#include <optional>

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
// has completed, and while no volume has been given, a frame only clears.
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
    // before the view is first shown; a view set up before has no colour
    // table until then.
    void setDoc(RenderDocument* document);
    RenderDocument* doc() const { return doc_; }

    // The volume to show from now on, as the document loaded it. Uploaded
    // at once (the view makes its own context current, and restores the one
    // that was) when the view is set up, otherwise at set-up; then
    // volumeShown, or volumeRefused when the graphics card cannot hold it,
    // and the volume on screen stays. A volume given before set-up that
    // another replaces before it is never shown, and says nothing. With
    // `patient` the volume's axes are LPS (see PatientSpace) and it is shown
    // in patient space; without, in index order.
    void setVolume(Volume volume, std::optional<PatientSpace> patient = std::nullopt);
    // Rebuilds the colour table from the document's transfer function of the
    // current mode. Makes this view's context current for the duration (and
    // restores the previous one), so it may be called from anywhere; before
    // set-up it does nothing, since set-up builds it. The sender is ignored.
    void loadTransferFunction(QObject* sender);

    // What the renderer draws from (sizes, statistics, names); all zero
    // before set-up.
    const ViewState& viewState() const;
    // The volume on screen with its voxels, or nullptr before the first
    // load: what the pointer readout and the histograms read.
    const Volume* shownVolume() const { return shown_ ? &*shown_ : nullptr; }
    // Where the volume on screen lies in the patient; nullptr for a volume
    // shown in index order, and before the first load.
    const PatientSpace* shownPatient() const { return shownPatient_ ? &*shownPatient_ : nullptr; }
    // How the frames show the volume on screen: in patient space or not,
    // and the user's convention for the 2D views.
    PatientView patientView() const { return {shownPatient_.has_value(), convention_}; }
    // The convention of the 2D views of a volume in patient space
    // (radiological until set); a change redraws.
    void setConvention(PatientView::Convention convention);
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
    // The volume setVolume gave is uploaded; shownVolume() is the new one.
    void volumeShown();
    // A frame with other inputs than the last one's (settings, volume,
    // convention, size) has been drawn: what is painted over the view
    // follows.
    void frameChanged();
    // The volume setVolume gave cannot be shown, for the reason `message`
    // (the error the user sees); what was shown stays.
    void volumeRefused(const QString& message);

protected:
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
        PatientView patient;

        bool operator==(const FrameInputs&) const = default;
    };
    FrameInputs frameInputs() const;
    int reductionFor(const FrameInputs& inputs);
    void changeDrawn();
    void drawTimed();
    void drawReduced(int factor);

    void frameShown();
    void animationTimer();
    void prepareOpenGL();
    void drawRect();
    QSize drawableSize() const;

    // Uploads the volumes given until none waits; see setVolume.
    void showPendingVolumes();
    void uploadColourTable();
    void prefetchGradients(const Volume& volume);
    ColourTable::Bytes currentColourTable() const;
    void contextAboutToBeDestroyed();

    template <typename F> void withViewContext(F&& operation);

    QTimer* timer = nullptr; // the redraw timer, a child of the view
    RenderDocument* doc_ = nullptr;
    std::optional<Volume> shown_;
    std::optional<Volume> pending_;              // given, to upload at set-up
    std::optional<PatientSpace> shownPatient_;   // of shown_
    std::optional<PatientSpace> pendingPatient_; // of pending_
    PatientView::Convention convention_ = PatientView::Convention::Radiological;
    QMetaObject::Connection contextConnection_;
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
};
