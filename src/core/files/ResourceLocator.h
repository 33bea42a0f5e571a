#pragma once

#include <QString>
#include <QStringList>

// Finds the application's on-disk resources (the built-in datasets) by name
// and type. Executables live in bin/ beside share/quenfar/ both in the build
// tree and in the install tree, so one relative rule serves both.
class ResourceLocator {
public:
    explicit ResourceLocator(QStringList searchDirs);

    // Looks in <application dir>/../share/quenfar. Needs a QCoreApplication.
    static ResourceLocator forApplication();

    // Path of "<name>.<type>" in the first search directory that has it, or
    // an empty string when none does.
    QString find(const QString& name, const QString& type) const;

    const QStringList& searchDirs() const { return searchDirs_; }

private:
    QStringList searchDirs_;
};
