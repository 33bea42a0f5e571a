#include "InfoCommand.h"

#include "Bzip2.h"
#include "JsonWriter.h"
#include "NamedException.h"
#include "ResourceLocator.h"
#include "Volume.h"
#include "VolumeFormatError.h"
#include "VolumeMemoryError.h"
#include "VolumeSource.h"

#include <QTextStream>

namespace {

QByteArray readBlock(const QStringList& args)
{
    if (args.size() == 2 && args[0] == QStringLiteral("--dataset")) {
        const int index = args[1] == QStringLiteral("1") ? 1 : 0;
        const QString path = ResourceLocator::forApplication().find(
            VolumeSource::builtInName(index), VolumeSource::builtInType());
        const std::optional<QByteArray> compressed = VolumeSource::readWholeFile(path);
        return compressed ? bunzip2(*compressed) : QByteArray();
    }
    return VolumeSource::readFile(args[0]);
}

QString describe(const Volume& volume)
{
    const VolumeStatistics& s = volume.statistics();
    JsonWriter json;
    json.integer(QStringLiteral("x"), volume.x())
        .integer(QStringLiteral("y"), volume.y())
        .integer(QStringLiteral("z"), volume.z())
        .number(QStringLiteral("size_max"), s.size_max)
        .number(QStringLiteral("size_min"), s.size_min)
        .number(QStringLiteral("size_x"), s.size_x)
        .number(QStringLiteral("size_y"), s.size_y)
        .number(QStringLiteral("size_z"), s.size_z)
        .number(QStringLiteral("maxsum"), s.maxsum);
    return json.toString();
}

bool validArguments(const QStringList& args)
{
    if (args.size() == 1)
        return !args[0].startsWith(QStringLiteral("--"));
    return args.size() == 2 && args[0] == QStringLiteral("--dataset") &&
           (args[1] == QStringLiteral("0") || args[1] == QStringLiteral("1"));
}

} // namespace

int InfoCommand::run(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!validArguments(args)) {
        err << "usage: quenfar-cli info VOLUME | quenfar-cli info --dataset 0|1\n";
        return 2;
    }
    try {
        const Volume volume = Volume::fromBlock(readBlock(args));
        out << describe(volume) << '\n';
        return 0;
    } catch (const VolumeFormatError& e) {
        // The message as ever, then in words what was found.
        err << e.what() << '\n';
        if (!e.detail().isEmpty())
            err << e.detail() << '\n';
    } catch (const NamedException& e) {
        err << e.name() << ": " << e.reason() << '\n';
    } catch (const VolumeMemoryError& e) {
        err << e.what() << '\n';
    }
    return 1;
}
