#include "VolumeLoadResult.h"

#include "NamedException.h"
#include "VolumeFormatError.h"

#include <QCoreApplication>
#include <QFileInfo>

VolumeLoadResult VolumeLoadResult::loaded(LoadedVolume volume)
{
    VolumeLoadResult result;
    result.spec_ = volume.spec;
    result.volume_ = std::move(volume);
    return result;
}

VolumeLoadResult VolumeLoadResult::cancelled()
{
    VolumeLoadResult result;
    result.cancelled_ = true;
    return result;
}

VolumeLoadResult VolumeLoadResult::failed(const VolumeSpec& spec, std::exception_ptr error)
{
    VolumeLoadResult result;
    result.spec_ = spec;
    try {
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

VolumeLoadResult VolumeLoadResult::refused(const VolumeSpec& spec, QString message)
{
    VolumeLoadResult result;
    result.spec_ = spec;
    result.message_ = std::move(message);
    return result;
}

QString VolumeLoadResult::explanation() const
{
    const QString name = QFileInfo(spec_.path()).fileName();
    if (detail_.isEmpty())
        return QCoreApplication::translate("VolumeLoadResult", "“%1” could not be loaded.")
            .arg(name);
    return QCoreApplication::translate("VolumeLoadResult", "“%1”: %2.").arg(name, detail_);
}
