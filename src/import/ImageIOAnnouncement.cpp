/*
 * Turns what an ITK reader knows once it has parsed a header into an AnnouncedImage, reading no
 * voxels itself. `of` copies the reader's extents and types, then asks timeAxisInComponents
 * whether a MINC time axis has to move from the components into a fourth extent. The values come
 * from the reader's own state, so its header must have been read first.
 */
#include "ImageIOAnnouncement.h"

#include <itkMINCImageIO.h>
#include <itkMetaDataObject.h>
#include <itkNiftiImageIO.h>
#include <string>

using IOComponent = itk::IOComponentEnum;

QString ImageIOAnnouncement::componentName(IOComponent type)
{
    switch (type) {
    case IOComponent::UCHAR:
        return QStringLiteral("uint8");
    case IOComponent::CHAR:
        return QStringLiteral("int8");
    case IOComponent::USHORT:
        return QStringLiteral("uint16");
    case IOComponent::SHORT:
        return QStringLiteral("int16");
    case IOComponent::UINT:
        return QStringLiteral("uint32");
    case IOComponent::INT:
        return QStringLiteral("int32");
    // Both types share one name; the width the reader itself reports travels separately, in
    // componentSize.
    case IOComponent::ULONG:
    case IOComponent::ULONGLONG:
        return QStringLiteral("uint64");
    case IOComponent::LONG:
    case IOComponent::LONGLONG:
        return QStringLiteral("int64");
    case IOComponent::FLOAT:
        return QStringLiteral("float32");
    case IOComponent::DOUBLE:
        return QStringLiteral("float64");
    default:
        return QString();
    }
}

bool ImageIOAnnouncement::timeAxisInComponents(itk::ImageIOBase& io)
{
    if (!dynamic_cast<itk::MINCImageIO*>(&io) || io.GetNumberOfComponents() < 2)
        return false;
    std::string order;
    // A missing key leaves `order` empty, and the answer is then false.
    itk::ExposeMetaData<std::string>(io.GetMetaDataDictionary(), "dimension_order", order);
    return order.find('T') != std::string::npos && order.find('V') == std::string::npos;
}

AnnouncedImage ImageIOAnnouncement::of(itk::ImageIOBase& io)
{
    AnnouncedImage image;
    for (unsigned d = 0; d < io.GetNumberOfDimensions(); ++d)
        image.extents.push_back(io.GetDimensions(d));
    image.pixelType =
        QString::fromStdString(itk::ImageIOBase::GetPixelTypeAsString(io.GetPixelType()));
    image.components = io.GetNumberOfComponents();
    image.componentType = componentName(io.GetComponentType());
    image.componentSize = unsigned(io.GetComponentSize());
    image.readsFirstVolumeAlone = io.CanStreamRead();
    image.readerCopies = dynamic_cast<itk::NiftiImageIO*>(&io) != nullptr;
    if (timeAxisInComponents(io)) {
        // Read whole, as a vector image, of which the first component is kept.
        image.extents.resize(3, 1);
        // Appended before components is reset below: extents 64, 64, 30 with 5 components become
        // 64, 64, 30, 5 with one.
        image.extents.push_back(image.components);
        image.components = 1;
        image.pixelType = QStringLiteral("scalar");
        image.readsFirstVolumeAlone = false;
    }
    return image;
}
