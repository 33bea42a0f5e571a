/*
 * Turns the first argument into a choice of command and gives that command's result back as the
 * process exit status. Rendering is tested for on the raw arguments and leaves early with its own
 * main; the other commands share one QCoreApplication and receive the arguments that follow their
 * name. Help and unknown commands are answered here, with the same text.
 */
#include "CommandLinePath.h"
#include "ConvertCommand.h"
#include "ImportFormats.h"
#include "InfoCommand.h"
#include "ReaderProcess.h"
#include "RenderCommand.h"
#include "ShowCommand.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Adjacent literals join into one string. Nothing ties it to the parsers, so a changed option,
// default or range has to be edited here as well.
const char* const kHelp =
    "quenfar-cli: Quenfar's command-line tool.\n"
    "\n"
    "  quenfar-cli info VOLUME [--window LOW,HIGH]\n"
    "                                   load a volume and print its extents and derived\n"
    "                                   values as JSON: a .dat or .dat.bz2 file (inflated\n"
    "                                   when the path ends with \"bz2\"), or through ITK a\n"
    "                                   NRRD, NIfTI-1, Analyze, MetaImage, TIFF, MRC, VTK or\n"
    "                                   MINC file or a DICOM series (a folder, or one of its\n"
    "                                   files), with its spacing, pixel type and the mapping\n"
    "                                   of its intensities onto 0..4095 (the data's range, or\n"
    "                                   LOW..HIGH with --window)\n"
    "  quenfar-cli info --dataset 0|1   the same for a built-in dataset\n"
    "  quenfar-cli convert IN OUT.dat|OUT.dat.bz2 [--window LOW,HIGH]\n"
    "                                   read a volume as info does and write it in Quenfar's\n"
    "                                   own format (bzip2-compressed for .bz2)\n"
    "  quenfar-cli convert IN OUT.ome.zarr [--window LOW,HIGH] [--chunk N]\n"
    "                  [--compressor blosc-zstd|blosc-lz4|zlib|none]\n"
    "                                   the same as an OME-Zarr 0.4 pyramid, chunks of N³\n"
    "                                   (64), Blosc-zstd by default\n"
    "  quenfar-cli show DOCUMENT        read a document as the application does and print\n"
    "                                   its settings and both editors' points as JSON\n"
    "  quenfar-cli show --new           the same for a new document\n"
    "  quenfar-cli show --plist DOCUMENT|--new\n"
    "                                   write the document anew as the application saves it\n"
    "  quenfar-cli render [DOCUMENT] [--dataset 0|1 | --volume VOLUME] --size WxH --out FILE.png\n"
    "                     [--frames N] [--set NAME=VALUE]...\n"
    "                                   render the document's settings (a new document's\n"
    "                                   without DOCUMENT) with that volume as the application\n"
    "                                   does and write the frame as a PNG; --frames also\n"
    "                                   draws N frames and prints the median ms per frame;\n"
    "                                   --set overrides a setting. Needs no display (Mesa's\n"
    "                                   surfaceless EGL; else DISPLAY)\n"
    "  quenfar-cli --help               this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the input is bad, 2 on a usage error.\n";

} // namespace

int main(int argc, char** argv)
{
    // Rendering needs a GUI application object, on a platform chosen before
    // it exists; the other commands run without one.
    if (RenderCommand::matches(argc, argv))
        return RenderCommand::main(argc, argv);
    // Qt allows one application object at a time, so this one is made only after the render branch
    // has been ruled out. No event loop is started here: the commands are called directly and main
    // returns what they return.
    QCoreApplication app(argc, argv);
    // Read after the constructor, which takes argc by reference and may remove options that Qt
    // handles itself.
    QStringList args = CommandLinePath::arguments(argc, argv);
    // The empty test comes first, since args[0] needs at least one element. Help that was asked
    // for goes to standard output with status 0; a bare call is a usage error, so the same text
    // goes to standard error with status 2. Only the first argument is tested: `info --help`
    // reaches InfoCommand.
    if (args.isEmpty() || args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h")) {
        QTextStream(args.isEmpty() ? stderr : stdout) << kHelp;
        return args.isEmpty() ? 2 : 0;
    }
    // The list is not empty here. For `info a.dat --window 0,100` this leaves a.dat, --window and
    // 0,100 for the command.
    const QString command = args.takeFirst();
    if (command == QStringLiteral("info"))
        return InfoCommand::run(args);
    if (command == QStringLiteral("show"))
        return ShowCommand::run(args);
    if (command == QStringLiteral("convert"))
        return ConvertCommand::run(args);
    QTextStream(stderr) << "quenfar-cli: unknown command \"" << command << "\"\n\n" << kHelp;
    return 2;
}
