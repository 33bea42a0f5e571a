#pragma once

#include <QObject>

class CocoaOpenGLView;
class OrientationOverlay;
class QAction;
class QComboBox;
class QMenu;

// The View menu's choices of how a volume in patient space is shown: the
// edge letters and the orientation marker (each on or off) and the
// radiological or neurological convention, remembered per user
// (RememberedState) and read when a window is made. Keeps the direction
// pop-up's titles in step: the planes' names for a volume in patient space,
// the axes' for one in index order; the indexes never change, so a
// document shows the same plane either way.
class PatientViewControls : public QObject {
    Q_OBJECT

public:
    // Non-owning references to the window's parts, which outlive this
    // object; the overlay is made as a child of the view.
    PatientViewControls(QMenu& viewMenu, CocoaOpenGLView& view, QComboBox& directionPopUp,
                        QObject* parent = nullptr);

    const OrientationOverlay& overlay() const { return *overlay_; }

private:
    QAction* addCheckable(QMenu& menu, const QString& title, const char* objectName, bool on);
    void applyConvention(bool neurological);
    void showDirectionTitles();

    CocoaOpenGLView& view_;
    QComboBox& directionPopUp_;
    OrientationOverlay* overlay_ = nullptr; // a child of the view
};
