#pragma once

#include "ColourTable.h"
#include "DisplayWindow.h"
#include "GlName.h"
#include "GradientVolume.h"
#include "IntensityTarget.h"
#include "OffscreenTargets.h"
#include "SettingsSet.h"
#include "ViewState.h"
#include "Volume.h"

#include <QImage>
#include <QSize>
#include <QSurfaceFormat>
#include <future>
#include <optional>
#include <vector>

// Draws a volume, ray-cast in 3D mode and sliced or projected in 2D mode,
// into a framebuffer it is given. It owns the GL objects of the passes (the
// volume, gradient, brick and colour-table textures, the programs, the ray
// targets) and is given everything it draws: a volume, a colour table, the
// settings of the frame. No widget and no document.
//
// Requires a current OpenGL 2.0 compatibility context (the passes use the
// fixed-function matrix stacks, light 0, client arrays and immediate-mode
// quads) for its whole life: it is made, called and destroyed with that one
// context current, and its names are deleted with it. Make it anew for a
// new context.
class VolumeRenderer {
public:
    // The largest side an image of drawImage may have, for the export and
    // the command line alike: what the GL's targets are sure to hold.
    static constexpr int kMaxImageSide = 16384;

    // A compatibility-profile context of OpenGL 2.1, double-buffered, swap
    // interval 1: what the passes need, for windows and off-screen alike.
    static QSurfaceFormat surfaceFormat();

    VolumeRenderer();
    ~VolumeRenderer();
    VolumeRenderer(const VolumeRenderer&) = delete;
    VolumeRenderer& operator=(const VolumeRenderer&) = delete;

    // Puts `volume` into the textures. Whatever can fail comes before the
    // first texture changes: on failure the reason (the GL's refusal of its
    // size, or the memory for its bricks) and what is drawn stays whole. The
    // renderer keeps a copy of the volume (sharing its voxels) for the
    // gradients the lit methods read, made at their first frame.
    QString upload(const Volume& volume);
    // Puts a colour table in the texture on unit 1 and the bricks'
    // occupancy under it in the brick texture.
    void upload(const ColourTable::Bytes& table);
    // Starts computing the gradients of the volume last uploaded on other
    // threads when `settings` draw lit, while the caller goes on with its
    // own set-up.
    void prefetchGradients(const SettingsSet& settings);
    // The same for `volume` before it is uploaded, so that the gradients
    // are computed while its voxels go up and the programs build; an upload
    // of another volume drops them.
    void prefetchGradients(const Volume& volume, const SettingsSet& settings);

    // Builds the programs a frame of `settings` draws with that are not
    // built yet (draw does it too): one variant of "2d" in 2D mode, "raypos"
    // and one of "3d" in 3D. Needs no volume. "recolour" waits for the
    // first frame that recolours.
    void buildProgramsFor(const SettingsSet& settings);
    // Builds every program not built yet, so that a later change of method
    // builds nothing; the program that was current stays current. False
    // when every program was built already.
    bool buildRemainingPrograms();
    bool hasAllPrograms() const;

    // Draws one frame of `settings` into framebuffer `target` (a name of
    // the current context; 0 is the default) of `size` device pixels. The
    // ray targets follow the size; before the first volume only clears.
    // An edit of the transfer function or of the 2D window in maximum and
    // average intensity (the colour table or the window changed since the
    // last frame, nothing else: same volume, other settings, size, target
    // and benchmark switch, and in 3D the same bricks skipped) keeps the values it marched in a
    // float target of the size, and the edits after it recolour those values, the same pixels
    // without marching again. Every other frame marches straight to colours; one with nothing
    // changed at all marches too, as a frame the caller asks for again to time it.
    void draw(const SettingsSet& settings, GLuint target, QSize size);
    // One frame of `size` drawn into an off-screen target and read back
    // (opaque RGB, as a window composes the frame). The ray targets are
    // given their previous size back. A null image when the size is empty
    // or beyond kMaxImageSide, or the GL cannot make a target that large.
    // Always marched, and keeps nothing: the values kept for the window stay.
    QImage drawImage(const SettingsSet& settings, QSize size);
    // Sizes the projection, the viewport and the ray targets for `size`
    // device pixels and binds `target`; draw does it when the size changes.
    void reshape(QSize size, GLuint target);

    // How the frames from now on show the volume: in patient space (the
    // volume uploaded has LPS axes) or in index order, and the convention
    // of the 2D views. Index order until set; an upload keeps it.
    void setPatientView(const PatientView& view) { state_.patientView = view; }

    const ViewState& state() const { return state_; }
    bool hasVolume() const { return state_.hasVolume(); }
    // Counts of the uploads, for a frame cache: a frame drawn with the
    // same counts and settings is the same frame.
    quint64 volumeVersion() const { return volumeVersion_; }
    quint64 colourTableVersion() const { return colourTableVersion_; }
    // Whether the last frame drawn was kept values recoloured (see draw).
    bool lastFrameRecoloured() const { return lastFrameRecoloured_; }

    // The benchmark's switch for early ray termination and empty-space
    // skipping (RayCastingPass bits); 0 keeps both.
    void setDisabledShortcuts(int mask) { disabledShortcuts_ = mask; }
    int disabledShortcuts() const { return disabledShortcuts_; }

    // The programs built so far, in the order they were built: each when a
    // frame first needs it, or by buildRemainingPrograms.
    std::vector<GLuint> programs() const;

private:
    // What the values in the intensity target were marched from.
    struct KeptInputs {
        SettingsSet settings;
        quint64 volume = 0;
        quint64 reach = 0; // 3D only: reachVersion_
        QSize size;
        GLuint target = 0;
        int shortcuts = 0;
        PatientView patient;

        bool operator==(const KeptInputs&) const = default;
    };
    KeptInputs keptInputs(const SettingsSet& settings, GLuint target, QSize size) const;
    void march(const SettingsSet& settings, GLuint target, bool keepIntensity);
    bool drawKept(const SettingsSet& settings, GLuint target, QSize size);
    void noteOccupancy(std::vector<std::uint8_t> occupancy);

    void ensureProgram(const char* name, int method);
    void ensureGradients(int method3D);
    static bool isLit(int method3D);

    ViewState state_;
    GlName voxelTexture_;
    GlName colourTableTexture_;
    GlName brickTexture_;
    GlName gradientTexture_;
    std::vector<GlName> programs_;
    OffscreenTargets targets_;
    IntensityTarget intensities_;
    std::optional<KeptInputs> keptFrom_;  // of the values in intensities_
    std::optional<KeptInputs> lastDrawn_; // of the last frame of maximum or average intensity
    quint64 lastTable_ = 0;               // the colour table that frame was drawn with
    DisplayWindow lastWindow_;            // and the 2D window
    bool keeping_ = true;                 // false while drawImage draws
    bool lastFrameRecoloured_ = false;
    // The occupancy in the brick texture, and a count of the changes of its
    // A bytes (the reach of the bricks every method skips): the one part of
    // it that the colour table changes and that the 3D projections read.
    std::vector<std::uint8_t> occupancy_;
    quint64 reachVersion_ = 0;
    QSize shaped_{-1, -1};
    ColourTable::Bytes table_{};
    int disabledShortcuts_ = 0;
    quint64 volumeVersion_ = 0;
    quint64 colourTableVersion_ = 0;
    quint64 gradientsVersion_ = 0; // the volume version the gradient texture holds
    // Shares the voxels of the volume last uploaded, for its gradients.
    std::optional<Volume> volume_;
    // The gradients being computed on other threads; declared after
    // volume_, whose voxels they read, so that they end first.
    std::future<GradientVolume> pendingGradients_;
    const unsigned char* pendingFor_ = nullptr; // the voxels they are computed from
};
