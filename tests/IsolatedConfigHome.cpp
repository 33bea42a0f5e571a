// Linked into every test: the process and the programs it starts keep their
// settings (QSettings, Qt's own file dialog state) and their state (the
// recovery files of edited documents) in temporary folders of their own, so
// that no test reads or writes the user's ~/.config or ~/.local/state and
// every run starts with nothing remembered and nothing to restore.

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

// `home` lives until the process exits. Set while the program loads, before
// main: QSettings reads the variable when it first needs the folder.
bool isolate(const char* variable, QTemporaryDir& home)
{
    if (!home.isValid()) {
        std::fputs("no temporary folder for the test's settings\n", stderr);
        std::abort();
    }
    return qputenv(variable, QFile::encodeName(home.path()));
}

QTemporaryDir configHome;
QTemporaryDir stateHome;
[[maybe_unused]] const bool isolated =
    isolate("XDG_CONFIG_HOME", configHome) && isolate("XDG_STATE_HOME", stateHome);

} // namespace
