#include "VolumeRenderer.h"

#include "BrickTexture.h"
#include "CheckGLError.h"
#include "DisplayWindow.h"
#include "FatalError.h"
#include "GlFunctions.h"
#include "GradientTexture.h"
#include "RayCastingPass.h"
#include "RecolourPass.h"
#include "RenderMethods.h"
#include "SettingsSet.h"
#include "ShaderSet.h"
#include "SlicePass.h"
#include "StartupTimeline.h"
#include "TransferFunctionTexture.h"
#include "VolumeMemoryError.h"
#include "VolumeTexture.h"

#include <GL/glu.h>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QScopeGuard>

namespace {

QOpenGLFunctions_2_0& gl()
{
    QOpenGLFunctions_2_0* f = currentGL20();
    if (!f)
        FatalError::report(QStringLiteral("Quenfar requires OpenGL 2.0"));
    return *f;
}

QOpenGLFunctions& fbo()
{
    return *QOpenGLContext::currentContext()->functions();
}

// A window composes the frame opaque, taking each pixel's colour as drawn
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

// The A byte of every brick, of two occupancies of the same bricks.
bool sameReach(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 3; i < a.size(); i += 4)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

QSurfaceFormat VolumeRenderer::surfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(1);
    return format;
}

VolumeRenderer::VolumeRenderer()
{
    // The swap interval is part of the format the context was made with.
    QOpenGLFunctions_2_0& f = gl();
    f.glShadeModel(GL_SMOOTH);
    f.glEnable(GL_CULL_FACE);
    f.glEnable(GL_TEXTURE_1D);
    f.glEnable(GL_TEXTURE_RECTANGLE_ARB);
    f.glEnable(GL_TEXTURE_3D);
    voxelTexture_ = GlName::texture();
    colourTableTexture_ = GlName::texture();
    brickTexture_ = GlName::texture();
    gradientTexture_ = GlName::texture();
    state_.voxel_texture = voxelTexture_.id();
    state_.transfer_function_texture = colourTableTexture_.id();
    state_.brick_texture = brickTexture_.id();
    state_.gradient_texture = gradientTexture_.id();
}

VolumeRenderer::~VolumeRenderer()
{
    // A program in use is only flagged when deleted; none of ours stays.
    if (QOpenGLContext::currentContext())
        gl().glUseProgram(0);
}

QString VolumeRenderer::upload(const Volume& volume)
{
    QString refusal = VolumeTexture::refusal(gl(), volume);
    if (!refusal.isEmpty())
        return refusal;
    std::optional<BrickGrid> bricks;
    try {
        bricks = BrickGrid::compute(volume.x(), volume.y(), volume.z(), volume.voxelBytes());
    } catch (const std::bad_alloc&) {
        return VolumeMemoryError::message({volume.x(), volume.y(), volume.z()});
    }
    // Gradients still being made for another volume are of no use now.
    if (pendingFor_ != volume.voxelBytes())
        pendingGradients_ = {};
    volume_ = volume;
    ++volumeVersion_;
    StartupTimeline::mark("renderer: bricks computed");
    VolumeTexture::upload(gl(), state_.voxel_texture, volume);
    StartupTimeline::mark("renderer: voxels uploaded");
    state_.setStatistics(volume.statistics());
    state_.bricks = std::move(*bricks);
    // Gradients wait for the first lit frame (ensureGradients); the old
    // volume's go now rather than stay in memory beside the new one.
    GradientTexture::uploadUnlit(gl(), state_.gradient_texture);
    noteOccupancy(BrickTexture::upload(gl(), state_.brick_texture, state_.bricks, table_,
                                       TextureUnit::kVoxels));
    StartupTimeline::mark("renderer: bricks uploaded");
    return QString();
}

void VolumeRenderer::upload(const ColourTable::Bytes& table)
{
    table_ = table;
    ++colourTableVersion_;
    TransferFunctionTexture::upload(gl(), state_.transfer_function_texture, table);
    noteOccupancy(BrickTexture::upload(gl(), state_.brick_texture, state_.bricks, table,
                                       TextureUnit::kTransferFunction));
    StartupTimeline::mark("renderer: colour table uploaded");
}

// The 3D projections skip by the B bytes, which only the volume sets, and
// jump the cubes of bricks that the A bytes give, which the table's opacity
// at 0 decides. A jump only passes samples of 0, but it saves iterations of
// a march that has a limit on them: a ray that reaches the limit ends
// elsewhere with other reaches. The values kept are only valid with them.
void VolumeRenderer::noteOccupancy(std::vector<std::uint8_t> occupancy)
{
    if (!sameReach(occupancy, occupancy_))
        ++reachVersion_;
    occupancy_ = std::move(occupancy);
    state_.setOccupancy(occupancy_);
}

// Only the lit methods read gradients, and computing them takes longer than
// the rest of a load's GPU set-up (about 0.1 s for the beetle) and twice the
// voxels' memory: they are made when a lit method is first drawn for a
// volume. Without the memory for them the volume is drawn unlit.
bool VolumeRenderer::isLit(int method3D)
{
    return method3D == RenderMethods::ShadedCompositing3D ||
           method3D == RenderMethods::Isosurface3D;
}

void VolumeRenderer::prefetchGradients(const SettingsSet& settings)
{
    if (volume_ && gradientsVersion_ != volumeVersion_)
        prefetchGradients(*volume_, settings);
}

void VolumeRenderer::prefetchGradients(const Volume& volume, const SettingsSet& settings)
{
    const bool uploaded = volume_ && volume_->voxelBytes() == volume.voxelBytes();
    if ((uploaded && gradientsVersion_ == volumeVersion_) ||
        (pendingGradients_.valid() && pendingFor_ == volume.voxelBytes()) ||
        RenderMethods::is2D(settings.modusPopUp) || !isLit(settings.method3DPopUp))
        return;
    // The copy shares the voxels and keeps them while the threads read.
    pendingFor_ = volume.voxelBytes();
    pendingGradients_ = std::async(std::launch::async, [v = volume] {
        return GradientVolume::compute(v.x(), v.y(), v.z(), v.voxelBytes(), v.spacing());
    });
}

void VolumeRenderer::ensureGradients(int method3D)
{
    if (!isLit(method3D) || gradientsVersion_ == volumeVersion_ || !volume_)
        return;
    gradientsVersion_ = volumeVersion_;
    const Volume& v = *volume_;
    try {
        std::future<GradientVolume> pending = std::move(pendingGradients_);
        // Those of a volume given for upload and then refused are not these.
        if (pending.valid() && pendingFor_ != v.voxelBytes())
            pending = {};
        const GradientVolume gradients =
            pending.valid()
                ? pending.get()
                : GradientVolume::compute(v.x(), v.y(), v.z(), v.voxelBytes(), v.spacing());
        StartupTimeline::mark("renderer: gradients computed");
        GradientTexture::upload(gl(), state_.gradient_texture, gradients);
        StartupTimeline::mark("renderer: gradients uploaded");
    } catch (const std::bad_alloc&) {
        FatalError::writeToStandardError(
            QCoreApplication::translate("VolumeRenderer",
                                        "Not enough memory for the lighting of a volume of %1 × "
                                        "%2 × %3; it is drawn unlit.\n")
                .arg(v.x())
                .arg(v.y())
                .arg(v.z()));
    }
}

// Variant `method` of program `name`, unless it is built; a method without
// a variant draws with the first, as ViewState's programs do.
void VolumeRenderer::ensureProgram(const char* name, int method)
{
    const auto slot = [method](auto& variants) -> std::pair<GLuint*, int> {
        const int v = method >= 0 && std::size_t(method) < variants.size() ? method : 0;
        return {&variants[std::size_t(v)], v};
    };
    const QString n = QString::fromLatin1(name);
    const auto [program, variant] = n == QLatin1String("2d")   ? slot(state_.shader_2d)
                                    : n == QLatin1String("3d") ? slot(state_.shader_3d)
                                    : n == QLatin1String("recolour")
                                        ? std::pair{&state_.shader_recolour, 0}
                                        : std::pair{&state_.shader_raypos, 0};
    if (*program != 0)
        return;
    *program = ShaderSet::build(gl(), n, variant);
    programs_.push_back(GlName::adoptProgram(*program));
}

void VolumeRenderer::buildProgramsFor(const SettingsSet& settings)
{
    const std::size_t built = programs_.size();
    if (RenderMethods::is2D(settings.modusPopUp))
        ensureProgram("2d", settings.method2DPopUp);
    else {
        ensureProgram("raypos", 0);
        ensureProgram("3d", settings.method3DPopUp);
    }
    if (programs_.size() != built)
        StartupTimeline::mark("renderer: first programs built");
}

bool VolumeRenderer::buildRemainingPrograms()
{
    if (hasAllPrograms())
        return false;
    GLint current = 0;
    gl().glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    for (int m = 0; m < int(state_.shader_2d.size()); ++m)
        ensureProgram("2d", m);
    for (int m = 0; m < int(state_.shader_3d.size()); ++m)
        ensureProgram("3d", m);
    ensureProgram("raypos", 0);
    ensureProgram("recolour", 0);
    gl().glUseProgram(GLuint(current));
    StartupTimeline::mark("renderer: remaining programs built");
    return true;
}

bool VolumeRenderer::hasAllPrograms() const
{
    return programs_.size() == state_.shader_2d.size() + state_.shader_3d.size() + 2;
}

std::vector<GLuint> VolumeRenderer::programs() const
{
    std::vector<GLuint> names;
    for (const GlName& p : programs_)
        names.push_back(p.id());
    return names;
}

void VolumeRenderer::reshape(QSize size, GLuint target)
{
    state_.w = std::uint32_t(qMax(size.width(), 0));
    state_.h = std::uint32_t(qMax(size.height(), 0));
    shaped_ = size;

    QOpenGLFunctions_2_0& f = gl();
    f.glMatrixMode(GL_PROJECTION);
    f.glLoadIdentity();
    f.glViewport(0, 0, GLsizei(state_.w), GLsizei(state_.h));
    // An empty drawable has no extent to map (glOrtho would reject it).
    if (state_.w > 0 && state_.h > 0)
        gluOrtho2D(0, GLdouble(state_.w), 0, GLdouble(state_.h));
    f.glMatrixMode(GL_MODELVIEW);
    targets_.reshape(f, fbo(), state_, target);
}

void VolumeRenderer::draw(const SettingsSet& settings, GLuint target, QSize size)
{
    if (size != shaped_)
        reshape(size, target);
    else
        fbo().glBindFramebuffer(GL_FRAMEBUFFER, target);
    QOpenGLFunctions_2_0& f = gl();
    f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A view whose first volume is still being read shows nothing yet.
    if (!state_.hasVolume())
        return;
    // Each program is built when a frame first needs it, unless the caller
    // built it before (buildProgramsFor, buildRemainingPrograms).
    buildProgramsFor(settings);
    lastFrameRecoloured_ = false;
    if (!drawKept(settings, target, size))
        march(settings, target, false);
    CheckGLError(GLCheckPlace::kFrameEnd);
}

VolumeRenderer::KeptInputs VolumeRenderer::keptInputs(const SettingsSet& settings, GLuint target,
                                                      QSize size) const
{
    const bool twoD = RenderMethods::is2D(settings.modusPopUp);
    // The window is recoloured, not marched: values kept under one window
    // serve every other.
    SettingsSet marched = settings;
    DisplayWindow().storeIn(marched);
    return {marched, volumeVersion_,     twoD ? 0 : reachVersion_, size,
            target,  disabledShortcuts_, state_.patientView};
}

void VolumeRenderer::march(const SettingsSet& settings, GLuint target, bool keepIntensity)
{
    QOpenGLFunctions_2_0& f = gl();
    if (RenderMethods::is2D(settings.modusPopUp))
        SlicePass::draw(f, state_, settings, disabledShortcuts_, keepIntensity);
    else {
        ensureGradients(settings.method3DPopUp);
        RayCastingPass::draw(f, fbo(), state_, settings, target, disabledShortcuts_, keepIntensity);
    }
}

// The projections march into the intensity target, unless it holds what
// this frame would march, and are recoloured from it into `target`. False
// for every other method, and when the GL has no such target: the frame is
// then to be marched directly.
bool VolumeRenderer::drawKept(const SettingsSet& settings, GLuint target, QSize size)
{
    const bool twoD = RenderMethods::is2D(settings.modusPopUp);
    const int method = twoD ? settings.method2DPopUp : settings.method3DPopUp;
    if (!keeping_ || !RecolourPass::recolours(twoD, method))
        return false;
    const KeptInputs inputs = keptInputs(settings, target, size);
    // The window acts in 2D only; in 3D it is the full one whatever the
    // record holds.
    const DisplayWindow window = twoD ? DisplayWindow::of(settings) : DisplayWindow();
    // An edit of the transfer function or of the 2D window: only the colour
    // table or the window changed since the last frame of these methods.
    const bool edit =
        lastDrawn_ == inputs && (lastTable_ != colourTableVersion_ || lastWindow_ != window);
    lastDrawn_ = inputs;
    lastTable_ = colourTableVersion_;
    lastWindow_ = window;
    lastFrameRecoloured_ = edit && keptFrom_ == inputs && intensities_.size() == size;
    if (!lastFrameRecoloured_) {
        keptFrom_.reset();
        // Only an edit keeps its values, for the edits that follow it: any
        // other frame (a turn, a drag of the view, a new volume) marches
        // straight to colours and costs what it did before values were kept.
        if (!edit || !intensities_.prepare(gl(), fbo(), size))
            return false;
        fbo().glBindFramebuffer(GL_FRAMEBUFFER, intensities_.framebuffer());
        gl().glClear(GL_COLOR_BUFFER_BIT);
        march(settings, intensities_.framebuffer(), true);
        fbo().glBindFramebuffer(GL_FRAMEBUFFER, target);
        keptFrom_ = inputs;
    }
    // Only an edit of the colour table or the window recolours: its program
    // waits for one.
    ensureProgram("recolour", 0);
    RecolourPass::draw(gl(), state_, RecolourPass::premultiplies(twoD, method), window);
    return true;
}

QImage VolumeRenderer::drawImage(const SettingsSet& settings, QSize size)
{
    if (size.isEmpty())
        return {};
    GLint previousTarget = 0;
    gl().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousTarget);
    const QSize previous = shaped_;
    QImage image;
    {
        QOpenGLFramebufferObject target(size);
        if (!target.isValid())
            return {};
        // An export's size would take a float target as large; the window's
        // stays as it is.
        keeping_ = false;
        const auto keepAgain = qScopeGuard([this] { keeping_ = true; });
        draw(settings, target.handle(), size);
        gl().glFinish();
        StartupTimeline::mark("renderer: image drawn");
        image = opaqueAsShown(target.toImage());
        StartupTimeline::mark("renderer: image read back");
    }
    // Back to the previous size at once, so that the state describes what
    // the window shows again.
    if (previous.isValid())
        reshape(previous, GLuint(previousTarget));
    else
        fbo().glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousTarget));
    return image;
}
