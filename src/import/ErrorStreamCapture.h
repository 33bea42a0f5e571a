#pragma once

#include <QString>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <streambuf>

// Holds what is written to std::cerr while it lives. Some of ITK's format
// libraries say only there that a file was cut short, and read on: MetaIO
// ("data not read completely") and GDCM ("Incomplete Pixel Data"). The
// importer turns those into errors; everything else captured goes on to
// std::cerr when the capture ends, so that nothing is hidden.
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
