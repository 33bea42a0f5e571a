#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Stores written and checked by Debian's python3-zarr (write_zarr_fixture.py),
// an implementation independent of ours.
namespace zarrtest {

constexpr int kPythonDeadlineMs = 60000;

// Runs the fixture script with `args`; empty on success, otherwise why it
// failed. A missing python3-zarr is a failure that names the package:
// these tests are the only check against an independent reader and writer,
// so they may not pass by skipping.
inline QString runFixtureScript(const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    // Debian's interpreter, which has the modules; another python3 on PATH
    // may not.
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(QUENFAR_SOURCE_DIR "/tests/import/write_zarr_fixture.py")} +
                args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("/usr/bin/python3 did not start (scripts/deps.sh installs python3)");
    if (!p.waitForFinished(kPythonDeadlineMs)) {
        p.kill();
        p.waitForFinished(5000);
        return QStringLiteral("write_zarr_fixture.py did not finish within %1 s")
            .arg(kPythonDeadlineMs / 1000);
    }
    if (output)
        *output = p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError().trimmed());
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 3)
        return QStringLiteral(
                   "missing %1: scripts/deps.sh installs python3-zarr and python3-numcodecs")
            .arg(err);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("write_zarr_fixture.py %1 failed (%2): %3 %4")
            .arg(args.value(0))
            .arg(p.exitCode())
            .arg(err, output ? QString::fromUtf8(*output) : QString());
    return {};
}

} // namespace zarrtest
