#pragma once

#include "AnnouncedImage.h"

#include <QString>
#include <itkImageIOBase.h>

// What an ITK reader that has read a file's header says of the image, in
// the terms the importer decides by (AnnouncedImage).
class ImageIOAnnouncement {
public:
    // The image `io` announces. A MINC file whose time points ITK makes the
    // components of a 3D image announces four dimensions of one component.
    static AnnouncedImage of(itk::ImageIOBase& io);

    // "uint8" … "float64"; empty for a type Quenfar does not read.
    static QString componentName(itk::IOComponentEnum type);

    // ITK's MINC reader makes the time points of a 4D file the components of
    // a 3D image ("dimension_order" +T+Z+Y+X); a vector dimension would be
    // components too.
    static bool timeAxisInComponents(itk::ImageIOBase& io);
};
