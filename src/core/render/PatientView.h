#pragma once

// How the views show a volume: in patient space (the volume has a
// PatientSpace, so its axes run toward the patient's left, posterior and
// superior) or in index order, and for the 2D views in patient space the
// side of the screen the patient's right lies on. The convention is the
// user's (remembered per user, not in the document), so the same document
// shows mirrored on another user's screen, as in every clinical viewer.
struct PatientView {
    enum class Convention {
        // Patient's right on the screen's left: coronal and axial images as
        // if facing the patient (the default of clinical viewers).
        Radiological,
        // Patient's right on the screen's right: coronal as if from behind,
        // axial from above.
        Neurological,
    };

    bool inPatientSpace = false;
    Convention convention = Convention::Radiological;

    // The fixed turn, in degrees about the box's x axis, that stands an LPS
    // box up in 3D before latitude, longitude and orientation: superior
    // (+z) up the screen and anterior (−y) toward the viewer, so the
    // patient's right (−x) is on the screen's left.
    static constexpr float kStandUpDegrees = -90.0f;

    bool operator==(const PatientView&) const = default;
};
