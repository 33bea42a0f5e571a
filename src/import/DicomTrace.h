#pragma once

#include <QString>

// GDCM's messages (its Trace: debug, warning, error), which it writes to
// standard error unasked, go to a buffer of ours instead, once for the
// process. One of them matters: GDCM says only in a warning that pixel
// data was cut short ("Incomplete Pixel Data"), and reads on; shortRead()
// finds it. One reading at a time, as for ErrorStreamCapture.
class DicomTrace {
public:
    // Before GDCM is first called.
    static void install();

    // A reading of pixels starts: what GDCM said before is dropped, and its
    // warnings are on (ITK's reading of a header may have turned them off).
    static void startReading();

    // GDCM's complaint of a short read since startReading(), on one line;
    // empty when there is none.
    static QString shortRead();
};
