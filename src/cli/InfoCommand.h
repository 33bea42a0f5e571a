#pragma once

#include <QStringList>

// `quenfar-cli info VOLUME` and `quenfar-cli info --dataset 0|1`: loads a
// volume by the application's own code and prints its extents and derived
// values as one JSON object.
class InfoCommand {
public:
    // Arguments after "info". Returns the process exit status.
    static int run(const QStringList& args);
};
