#pragma once

#include <QString>
#include <itkImageIOBase.h>

// Whether a file whose header `io` has read states where the image lies in
// the patient, judged per format, since ITK gives every image a direction
// and an origin, made up where the file has none: NIfTI with a qform_code
// or sform_code above 0 (else ITK's direction is niftilib's guess from the
// voxel sizes); NRRD with a `space` of the patient's axes (right- or
// left-anterior-superior, left-posterior-superior, with time or not);
// MetaImage with a TransformMatrix (or its other names, Rotation and
// Orientation: AnatomicalOrientation alone is a label ITK does not read);
// MINC 2, whose spatial axes are the world's (xspace, yspace, zspace) by
// its format. MRC, VTK legacy, TIFF stacks and Analyze state none. DICOM is
// decided from its own headers (DicomGeometry), not here.
class OrientationStatement {
public:
    static bool of(itk::ImageIOBase& io, const QString& path);
};
