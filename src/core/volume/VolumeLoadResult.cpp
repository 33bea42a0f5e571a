/*
 * Packs the outcome of a load into one value, built by one factory per outcome. A failure arrives
 * as a stored exception and is turned into a message and, where known, a detail, from which
 * explanation() later makes a sentence about the file.
 */
#include "VolumeLoadResult.h"

#include "NamedException.h"
#include "VolumeFormatError.h"

#include <QCoreApplication>
#include <QFileInfo>

VolumeLoadResult VolumeLoadResult::loaded(LoadedVolume volume)
{
    VolumeLoadResult result;
    // Copied before the volume is moved from on the next line.
    result.choice_ = volume.choice;
    result.volume_ = std::move(volume);
    return result;
}

VolumeLoadResult VolumeLoadResult::cancelled()
{
    VolumeLoadResult result;
    result.cancelled_ = true;
    return result;
}

VolumeLoadResult VolumeLoadResult::failed(const VolumeChoice& choice, std::exception_ptr error)
{
    VolumeLoadResult result;
    result.choice_ = choice;
    try {
        // Rethrown so that the handlers can sort it by type; `error` must hold an exception.
        // VolumeFormatError has to be caught before its base std::exception, or its detail would
        // be lost.
        std::rethrow_exception(error);
    } catch (const NamedException& e) {
        result.message_ = QString::fromLocal8Bit(e.what());
        result.detail_ = QCoreApplication::translate("VolumeLoadResult",
                                                     "it is damaged, or it is not a bzip2 file");
    } catch (const VolumeFormatError& e) {
        result.message_ = QString::fromLocal8Bit(e.what());
        result.detail_ = e.detail();
    } catch (const std::exception& e) {
        result.message_ = QString::fromLocal8Bit(e.what());
    }
    return result;
}

VolumeLoadResult VolumeLoadResult::refused(const VolumeChoice& choice, QString message)
{
    VolumeLoadResult result;
    result.choice_ = choice;
    result.message_ = std::move(message);
    return result;
}

QString VolumeLoadResult::explanation() const
{
    const QString name = QFileInfo(choice_.path()).fileName();
    if (detail_.isEmpty())
        return QCoreApplication::translate("VolumeLoadResult", "“%1” could not be loaded.")
            .arg(name);
    // Both arguments go in at once, so a "%2" within a file name is not replaced by the detail.
    return QCoreApplication::translate("VolumeLoadResult", "“%1”: %2.").arg(name, detail_);
}
