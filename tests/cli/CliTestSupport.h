#pragma once

#include "VolumeFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Running quenfar-cli from the tests, and writing the files it reads.
namespace clitest {

struct Run {
    int exitCode; // -1 when the process crashed
    QByteArray out;
    QByteArray err;
};

inline Run cli(const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUENFAR_BIN_DIR "/quenfar-cli"), args);
    // Two minutes, in milliseconds. The wait also fails when the program could not be started, so
    // a missing binary ends here too.
    if (!p.waitForFinished(120000))
        qFatal("quenfar-cli did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

using fixtures::writeFile;

} // namespace clitest
