#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

// What the application remembers from one run to the next, in the user's
// settings (QSettings, the organisation's and application's names) or in a
// file of its own (tests). The keys:
//   window/position   QPoint  the last closed document window's frame origin
//   window/size       QSize   its size, frame excluded
//   panel/offset      QPoint  its settings panel's frame origin less the
//                             window's
//   folders/open      QString the folder of the last document opened by dialog
//   folders/save      QString the folder of the last document saved by dialog
//   folders/volume    QString the folder of the last volume chosen by dialog
//   recent/paths      QStringList documents and volumes, newest first, at
//                             most kMaxRecent
//   view/neurological bool    2D views of volumes in patient space with the
//                             patient's right on the right (default false)
//   view/edgeLetters  bool    the patient directions at the 2D view's edges
//                             (default true)
//   view/marker       bool    the 3D view's orientation marker (default true)
class RememberedState {
public:
    enum class Folder { Open, Save, Volume };
    static constexpr int kMaxRecent = 10;

    // The user's settings.
    RememberedState();
    // An INI file of its own.
    explicit RememberedState(const QString& iniPath);
    ~RememberedState();
    RememberedState(const RememberedState&) = delete;
    RememberedState& operator=(const RememberedState&) = delete;

    std::optional<QPoint> windowPosition() const;
    std::optional<QSize> windowSize() const;
    void setWindowGeometry(QPoint position, QSize size);
    std::optional<QPoint> panelOffset() const;
    void setPanelOffset(QPoint offset);

    // The folder last used for that kind of dialog; empty when none was or
    // it no longer exists.
    QString lastFolder(Folder kind) const;
    // Where that kind of dialog starts: its last folder, or the home folder.
    QString startFolder(Folder kind) const;
    void setLastFolder(Folder kind, const QString& folder);

    QStringList recentPaths() const;
    // Puts an absolute path first; one already listed moves there. Empty
    // paths and descriptor names (CommandLinePath) are ignored.
    void addRecentPath(const QString& path);
    void clearRecentPaths();

    bool neurologicalConvention() const;
    void setNeurologicalConvention(bool on);
    bool showsEdgeLetters() const;
    void setShowsEdgeLetters(bool on);
    bool showsOrientationMarker() const;
    void setShowsOrientationMarker(bool on);

    // Writes what is pending to the file.
    void sync();

    // The store in use: the user's settings unless replaced.
    static RememberedState& shared();
    // Replaces the store (tests); nullptr restores the user's. Not owned.
    static void install(RememberedState* state);

private:
    std::unique_ptr<QSettings> settings_;
};
