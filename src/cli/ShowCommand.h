#pragma once

#include <QStringList>

// `quenfar-cli show [--plist] DOCUMENT | --new`: reads a document by the
// application's own code (read, then restore) and prints what a window would
// restore from it as one JSON object, or with --plist writes the document
// anew as the application would save it.
class ShowCommand {
public:
    // Arguments after "show". Returns the process exit status.
    static int run(const QStringList& args);
};
