#pragma once

#include <QString>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <streambuf>

// Holds what is written to std::cerr while it lives. MetaIO, one of ITK's
// format libraries, says only there that a file was cut short ("data not
// read completely"), and reads on; the importer turns that into an error.
// Everything else captured goes on to std::cerr when the capture ends, so
// that nothing is hidden. (GDCM's messages go to DicomTrace instead.)
//
// It swaps std::cerr's buffer for the whole process: one capture at a time,
// on the thread that reads.
class ErrorStreamCapture {
public:
    ErrorStreamCapture();
    ~ErrorStreamCapture();
    ErrorStreamCapture(const ErrorStreamCapture&) = delete;
    ErrorStreamCapture& operator=(const ErrorStreamCapture&) = delete;

    // The complaint of a short read among what was captured, on one line;
    // empty when there is none.
    QString shortRead() const;

    // Drops what was captured, so that it is not passed on (it has become
    // an error of ours).
    void discard();

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};
