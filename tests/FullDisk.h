#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// A 64 KiB tmpfs of its own, mounted in a temporary folder for as long as
// the object lives: files are put there first, then fill() takes the rest of
// the room, so every later write meets ENOSPC. Mounting needs root; when it
// fails, isMounted() is false and whyNot() says why, for QSKIP.
class FullDisk {
public:
    static constexpr const char* kFiller = "filler";

    FullDisk()
    {
        if (!dir_.isValid()) {
            whyNot_ = "no temporary folder to mount on";
        } else if (geteuid() != 0) {
            whyNot_ = "mounting a tmpfs needs root";
        } else if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
            whyNot_ = QByteArray("cannot mount a tmpfs: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }

    ~FullDisk()
    {
        // Detached, so that a file someone left open cannot keep the mount.
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }

    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool isMounted() const { return mounted_; }
    const char* whyNot() const { return whyNot_.constData(); }

    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Writes a file on the disk before it is filled; its path, or an empty
    // string when it could not be written.
    QString put(const QString& name, const QByteArray& bytes) const
    {
        QFile f(filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
            return {};
        return f.fileName();
    }

    // Writes the filler until the disk refuses for want of room; true when
    // it did so.
    bool fill() const
    {
        QFile f(filePath(QString::fromLatin1(kFiller)));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'f');
        while (f.write(page) > 0) {
        }
        return f.error() == QFileDevice::ResourceError;
    }

    // Every name in the folder, hidden ones too.
    QStringList entries() const
    {
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    // Makes the mount read-only; false when the kernel refused.
    bool makeReadOnly() const
    {
        return ::mount(nullptr, QFile::encodeName(dir_.path()).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QByteArray whyNot_;
};
