#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <unistd.h>

// The processes this one has started that are still there, zombies
// included: what the tests of the reader process look at.
inline QList<QByteArray> childPids()
{
    QList<QByteArray> pids;
    const QByteArray parent = QByteArray::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold spaces, not ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1) == parent)
            pids << pid.toLatin1();
    }
    return pids;
}

inline int childProcesses()
{
    return int(childPids().size());
}
