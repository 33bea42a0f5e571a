#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// `quenfar-cli render [DOCUMENT] [--dataset 0|1 | --volume FILE] --size WxH
// --out FILE.png [--time T] [--frames N] [--set NAME=VALUE]...`: renders a document's
// settings (a new document's without DOCUMENT) through the application's own
// render view and shaders in a hidden view, and writes the frame as a PNG.
// With --frames it also draws N more frames and prints the time to the first
// frame and the median milliseconds per frame. --time renders time point T
// (from 0) of a 4D image instead of the one the document keeps.
//
// Needs no display: OpenGL comes from Mesa's surfaceless EGL, else from the
// X display (HeadlessGl). Unlike the other commands it creates a
// QApplication, on the platform chosen before, so main hands it argc and
// argv before any application object exists.
class RenderCommand {
public:
    struct Options {
        QString document;           // empty: a new document
        std::optional<int> dataset; // --dataset
        QString volume;             // --volume
        QSize size;
        QString out;
        int frames = 0;
        std::optional<int> time; // --time
        QStringList settings;    // NAME=VALUE, in order
    };

    // True when argv names this command, so that main can leave the
    // application object to it.
    static bool matches(int argc, char** argv);

    // The whole command, argv[1] being "render". Returns the exit status:
    // 0 done, 1 bad input or a failed render, 2 a usage error.
    static int main(int argc, char** argv);

    // The arguments after "render"; nothing and a reason on a usage error.
    static std::optional<Options> parse(const QStringList& args, QString* error);

    static const char* usage();
};
