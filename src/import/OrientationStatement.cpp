/*
 * Tells whether an image file itself states its orientation, choosing the test by the class name
 * of the ITK reader. NIfTI and NRRD are judged from the metadata dictionary, so the reader must
 * have read the header before of is called. MetaImage is judged by going through the text of the
 * file's header again.
 */
#include "OrientationStatement.h"

#include <QFile>
#include <QSet>
#include <cstdlib>
#include <itkMetaDataObject.h>
#include <string>

namespace {

// A header field ITK keeps as a number of some type, or as its text.
int codeIn(const itk::MetaDataDictionary& d, const std::string& key)
{
    // ExposeMetaData succeeds only for the exact type stored, so each type is tried in turn. A
    // missing field, or text that is not a number, gives 0, which counts as no statement.
    if (int i = 0; itk::ExposeMetaData<int>(d, key, i))
        return i;
    if (short s = 0; itk::ExposeMetaData<short>(d, key, s))
        return s;
    if (std::string text; itk::ExposeMetaData<std::string>(d, key, text))
        return std::atoi(text.c_str());
    return 0;
}

bool niftiStates(const itk::MetaDataDictionary& d)
{
    return codeIn(d, "qform_code") > 0 || codeIn(d, "sform_code") > 0;
}

bool nrrdStates(const itk::MetaDataDictionary& d)
{
    // Compared as written, case included. Spaces not tied to the patient, such as "scanner-xyz",
    // are left out on purpose: their axes say nothing about the body.
    static const QSet<QString> patient = {QStringLiteral("right-anterior-superior"),
                                          QStringLiteral("left-anterior-superior"),
                                          QStringLiteral("left-posterior-superior"),
                                          QStringLiteral("right-anterior-superior-time"),
                                          QStringLiteral("left-anterior-superior-time"),
                                          QStringLiteral("left-posterior-superior-time"),
                                          QStringLiteral("RAS"),
                                          QStringLiteral("LAS"),
                                          QStringLiteral("LPS"),
                                          QStringLiteral("RAST"),
                                          QStringLiteral("LAST"),
                                          QStringLiteral("LPST")};
    std::string space;
    return itk::ExposeMetaData<std::string>(d, "NRRD_space", space) &&
           patient.contains(QString::fromStdString(space).trimmed());
}

// The MetaImage header (checked by HeaderCheck before ITK read it) names
// a transform.
bool metaImageStates(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QSet<QByteArray> transforms = {"TransformMatrix", "Rotation", "Orientation"};
    while (!file.atEnd()) {
        // At most 4095 bytes are taken at a time, so a longer line arrives in pieces. A piece or
        // line without "=" ends the search with no transform found.
        const QByteArray line = file.readLine(4096);
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return false;
        const QByteArray key = line.left(equals).trimmed();
        if (transforms.contains(key))
            return true;
        // The voxels follow this one.
        if (key == "ElementDataFile")
            return false;
    }
    return false;
}

} // namespace

bool OrientationStatement::of(itk::ImageIOBase& io, const QString& path)
{
    // Copied into a string so that == below compares the text, not two pointers.
    const std::string reader = io.GetNameOfClass();
    if (reader == "NiftiImageIO")
        return niftiStates(io.GetMetaDataDictionary());
    if (reader == "NrrdImageIO")
        return nrrdStates(io.GetMetaDataDictionary());
    if (reader == "MetaImageIO")
        return metaImageStates(path);
    // Readers not named above end here too and give false.
    return reader == "MINCImageIO";
}
