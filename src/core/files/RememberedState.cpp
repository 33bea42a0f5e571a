/*
 * Keeps small pieces of interface state in one QSettings store and allows for entries that are
 * missing or no longer fit. Getters answer those with nothing, an empty string or a default, and
 * setters put values under the keys named at the top. Callers reach the store in use through
 * shared(), which install() can point elsewhere.
 */
#include "RememberedState.h"

#include "CommandLinePath.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kWindowPosition = QStringLiteral("window/position");
const QString kWindowSize = QStringLiteral("window/size");
const QString kPanelOffset = QStringLiteral("panel/offset");
const QString kRecentPaths = QStringLiteral("recent/paths");
const QString kNeurological = QStringLiteral("view/neurological");
const QString kEdgeLetters = QStringLiteral("view/edgeLetters");
const QString kMarker = QStringLiteral("view/marker");

QString folderKey(RememberedState::Folder kind)
{
    switch (kind) {
    case RememberedState::Folder::Open:
        return QStringLiteral("folders/open");
    case RememberedState::Folder::Save:
        return QStringLiteral("folders/save");
    case RememberedState::Folder::Volume:
        break;
    }
    return QStringLiteral("folders/volume");
}

// Tells a missing entry from a stored one, which value<T>() alone cannot: it would give a
// default-made T, such as the point (0, 0), for both.
template <typename T> std::optional<T> valueOf(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid() || !value.canConvert<T>())
        return std::nullopt;
    return value.value<T>();
}

RememberedState* installedState = nullptr;

} // namespace

RememberedState::RememberedState() : settings_(std::make_unique<QSettings>()) {}

RememberedState::RememberedState(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

RememberedState::~RememberedState() = default;

std::optional<QPoint> RememberedState::windowPosition() const
{
    return valueOf<QPoint>(*settings_, kWindowPosition);
}

std::optional<QSize> RememberedState::windowSize() const
{
    const std::optional<QSize> size = valueOf<QSize>(*settings_, kWindowSize);
    // A size whose width or height is zero or less counts as not remembered, so 800 by 0 gives
    // nothing.
    return size && !size->isEmpty() ? size : std::nullopt;
}

void RememberedState::setWindowGeometry(QPoint position, QSize size)
{
    settings_->setValue(kWindowPosition, position);
    settings_->setValue(kWindowSize, size);
}

std::optional<QPoint> RememberedState::panelOffset() const
{
    return valueOf<QPoint>(*settings_, kPanelOffset);
}

void RememberedState::setPanelOffset(QPoint offset)
{
    settings_->setValue(kPanelOffset, offset);
}

QString RememberedState::lastFolder(Folder kind) const
{
    const QString folder = settings_->value(folderKey(kind)).toString();
    // The folder may have been deleted or unmounted since. Its entry stays in the settings, so it
    // is offered again once the folder is back.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString RememberedState::startFolder(Folder kind) const
{
    const QString folder = lastFolder(kind);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void RememberedState::setLastFolder(Folder kind, const QString& folder)
{
    // An empty folder leaves the earlier entry alone; QDir would take it for the current
    // directory.
    if (!folder.isEmpty())
        settings_->setValue(folderKey(kind), QDir(folder).absolutePath());
}

QStringList RememberedState::recentPaths() const
{
    // Cut on reading too, since the settings may hold a longer list than addRecentPath() writes.
    return settings_->value(kRecentPaths).toStringList().mid(0, kMaxRecent);
}

void RememberedState::addRecentPath(const QString& path)
{
    // A descriptor's name (CommandLinePath) means another file in the next
    // run.
    if (path.isEmpty() || CommandLinePath::isDescriptorPath(path))
        return;
    // Made absolute before the comparison, so that a relative and a full spelling of one path
    // share an entry, and the path still holds in a run started from another directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = recentPaths();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    settings_->setValue(kRecentPaths, paths.mid(0, kMaxRecent));
}

void RememberedState::clearRecentPaths()
{
    settings_->remove(kRecentPaths);
}

bool RememberedState::neurologicalConvention() const
{
    return settings_->value(kNeurological, false).toBool();
}

void RememberedState::setNeurologicalConvention(bool on)
{
    settings_->setValue(kNeurological, on);
}

bool RememberedState::showsEdgeLetters() const
{
    return settings_->value(kEdgeLetters, true).toBool();
}

void RememberedState::setShowsEdgeLetters(bool on)
{
    settings_->setValue(kEdgeLetters, on);
}

bool RememberedState::showsOrientationMarker() const
{
    return settings_->value(kMarker, true).toBool();
}

void RememberedState::setShowsOrientationMarker(bool on)
{
    settings_->setValue(kMarker, on);
}

void RememberedState::sync()
{
    settings_->sync();
}

RememberedState& RememberedState::shared()
{
    // Looked at on every call and before the static is made, so a replacement installed early
    // keeps the user's settings from being opened. References taken before an install() still
    // point to the former store.
    if (installedState)
        return *installedState;
    // Made on first use, after the application has set its names.
    static RememberedState user;
    return user;
}

void RememberedState::install(RememberedState* state)
{
    installedState = state;
}
