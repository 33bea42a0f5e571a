#pragma once

#include "TiffPages.h"

#include <itkTIFFImageIO.h>
#include <vector>

// ITK's TIFF reader, which reads here the grey stacks it gets wrong itself,
// through Debian's libtiff: tiled pages (ITK 5.2 takes them for colour and
// reads them as RGBA), 32-bit integer samples (announced, then never
// written: the volume is whatever the memory held) and 64-bit samples
// (refused). Every other file is ITK's to read, as before; the class keeps
// its name ("TIFFImageIO").
class TiffStackIO : public itk::TIFFImageIO {
public:
    ITK_DISALLOW_COPY_AND_MOVE(TiffStackIO);
    using Self = TiffStackIO;
    using Superclass = itk::TIFFImageIO;
    using Pointer = itk::SmartPointer<Self>;

    // As itkNewMacro, which does not pass -Wpedantic (its trailing ";").
    static Pointer New()
    {
        Pointer reader = new Self;
        reader->UnRegister();
        return reader;
    }
    itk::LightObject::Pointer CreateAnother() const override { return New().GetPointer(); }

    void ReadImageInformation() override;
    void Read(void* buffer) override;

    // Why the pages are read here, for the volume's description ("tiled
    // pages"); empty when ITK reads them.
    QString readHereBecause() const { return because_; }

protected:
    TiffStackIO() = default;
    ~TiffStackIO() override = default;

private:
    void announce(const TiffPages::Page& first);
    void readPage(void* tiff, const TiffPages::Page& page, unsigned char* slice) const;

    std::vector<TiffPages::Page> slices_;
    QString because_;
};
