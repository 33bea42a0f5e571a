#pragma once

#include <QString>

class DocumentModel;

// How the commands read a document: as the application opens one (only a
// regular file, read whole, then restored), with one message for the user
// when it cannot be.
class DocumentReader {
public:
    // False with `error` set to "cannot read PATH: REASON" or to the
    // reader's description and reason.
    static bool read(const QString& path, DocumentModel& doc, QString* error);
};
