// Linked into every test: the process and the programs it starts keep their
// settings (QSettings, Qt's own file dialog state) in a temporary folder of
// their own, so that no test reads or writes the user's ~/.config and every
// run starts with nothing remembered.

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

bool isolateConfigHome()
{
    // Lives until the process exits. Set while the program loads, before
    // main: QSettings reads the variable when it first needs the folder.
    static QTemporaryDir home;
    if (!home.isValid()) {
        std::fputs("no temporary folder for the test's settings\n", stderr);
        std::abort();
    }
    return qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
}

[[maybe_unused]] const bool isolated = isolateConfigHome();

} // namespace
