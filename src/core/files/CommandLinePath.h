#pragma once

#include <QStringList>

// The arguments of the command line (and of the desktop, which hands files
// over as arguments), as Qt can open them. Qt decodes file names as UTF-8,
// so a name that is not valid UTF-8 would come out with U+FFFD in it and name
// another, usually missing, file. Such a name is opened by its bytes (as a
// path only, which blocks on nothing and reads nothing) and handed on as
// /proc/self/fd/N, which names the same file for as long as the process runs.
class CommandLinePath {
public:
    // argv[1] … argv[argc - 1], each decoded, or as its descriptor's path.
    static QStringList arguments(int argc, char** argv);

    static QString fromArgument(const char* argument);

    // Whether `path` is such a descriptor's path. Writing through it would
    // land in a file of another (decoded) name, so a document saves anew.
    static bool isDescriptorPath(const QString& path);
};
