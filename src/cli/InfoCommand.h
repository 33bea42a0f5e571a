#pragma once

#include <QStringList>

// `quenfar-cli info VOLUME [--window LOW,HIGH]` and `quenfar-cli info
// --dataset 0|1`: loads a volume by the application's own code and prints
// its extents and derived values as one JSON object. A volume of the other
// formats (VolumeImporter::claims) also gets its spacing, source pixel type,
// intensity mapping and where the numbers came from.
class InfoCommand {
public:
    // Arguments after "info". Returns the process exit status.
    static int run(const QStringList& args);
};
