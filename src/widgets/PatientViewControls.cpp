/*
 * Builds the checkable View menu actions from the remembered state, then keeps three things in
 * step with them: that state, the overlay and the view's convention. Each toggle is stored first
 * and then applied. The direction pop-up is retitled when the convention changes and when the view
 * shows a volume, since either can change which titles fit.
 */
#include "PatientViewControls.h"

#include "CocoaOpenGLView.h"
#include "OrientationOverlay.h"
#include "RememberedState.h"
#include "SettingsSet.h"
#include "SliceOrientation.h"

#include <QActionGroup>
#include <QComboBox>
#include <QMenu>

PatientViewControls::PatientViewControls(QMenu& viewMenu, CocoaOpenGLView& view,
                                         QComboBox& directionPopUp, QObject* parent)
    : QObject(parent), view_(view), directionPopUp_(directionPopUp),
      overlay_(new OrientationOverlay(view))
{
    RememberedState& remembered = RememberedState::shared();
    // Set before the actions are made, because their initial check marks are read back from the
    // overlay.
    overlay_->setShown({remembered.showsEdgeLetters(), remembered.showsOrientationMarker()});
    viewMenu.addSeparator();
    QAction* letters = addCheckable(viewMenu, tr("Edge &Letters"), "edgeLettersAction",
                                    overlay_->shown().edgeLetters);
    connect(letters, &QAction::toggled, this, [this](bool on) {
        RememberedState::shared().setShowsEdgeLetters(on);
        // Shown holds both flags, so each handler passes the other one on unchanged.
        overlay_->setShown({on, overlay_->shown().marker});
    });
    QAction* marker = addCheckable(viewMenu, tr("Orientation &Marker"), "orientationMarkerAction",
                                   overlay_->shown().marker);
    connect(marker, &QAction::toggled, this, [this](bool on) {
        RememberedState::shared().setShowsOrientationMarker(on);
        overlay_->setShown({overlay_->shown().edgeLetters, on});
    });
    viewMenu.addSeparator();
    const bool neurological = remembered.neurologicalConvention();
    auto* group = new QActionGroup(this);
    QAction* radiologicalAction =
        addCheckable(viewMenu, tr("&Radiological Convention"), "radiologicalAction", !neurological);
    QAction* neurologicalAction =
        addCheckable(viewMenu, tr("&Neurological Convention"), "neurologicalAction", neurological);
    group->addAction(radiologicalAction);
    group->addAction(neurologicalAction);
    // One connection serves both choices: the group is exclusive, so picking the radiological
    // action unchecks this one and arrives here as false.
    connect(neurologicalAction, &QAction::toggled, this, [this](bool on) {
        RememberedState::shared().setNeurologicalConvention(on);
        applyConvention(on);
    });
    connect(&view, &CocoaOpenGLView::volumeShown, this, &PatientViewControls::showDirectionTitles);
    // The actions got their check marks before anything was connected, so no toggle has applied
    // the starting convention yet.
    applyConvention(neurological);
}

QAction* PatientViewControls::addCheckable(QMenu& menu, const QString& title,
                                           const char* objectName, bool on)
{
    QAction* action = menu.addAction(title);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setCheckable(true);
    action->setChecked(on);
    return action;
}

void PatientViewControls::applyConvention(bool neurological)
{
    view_.setConvention(neurological ? PatientView::Convention::Neurological
                                     : PatientView::Convention::Radiological);
    // Must follow setConvention(), since the titles are chosen from the convention that
    // patientView() reports.
    showDirectionTitles();
    overlay_->update();
}

void PatientViewControls::showDirectionTitles()
{
    const PatientView view = view_.patientView();
    const std::array<QString, 3> planes = SliceOrientation::patientTitles(view.convention);
    // Stops at the shorter of pop-up and titles: with two items, only indexes 0 and 1 are renamed.
    for (int i = 0; i < directionPopUp_.count() && i < int(planes.size()); ++i)
        directionPopUp_.setItemText(
            i, view.inPatientSpace ? planes[std::size_t(i)]
                                   : QString::fromUtf8(SettingItems::kDirections[std::size_t(i)]));
}
