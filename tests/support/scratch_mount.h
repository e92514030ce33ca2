#pragma once
// A file system of a test's own, to fill or make read-only.
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>

// A file system of its own: a small tmpfs on a fresh folder, in a mount namespace private to the
// test program when the machine allows one. Not available (path() empty) where mounting is not
// allowed.
class ScratchMount {
public:
    // at: an existing folder to mount it on (its files hidden while it lives) instead of a fresh
    // one.
    explicit ScratchMount(int kilobytes, const QString& at = QString())
    {
        static const bool isolated = ::unshare(CLONE_NEWNS) == 0
                                     && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE,
                                                nullptr) == 0;
        (void)isolated;
        const QString folder = at.isEmpty() ? dir_.path() : at;
        if (at.isEmpty() && !dir_.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData())
            == 0)
            path_ = folder;
    }
    ~ScratchMount()
    {
        if (!path_.isEmpty())
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    QString path() const { return path_; }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY, nullptr)
               == 0;
    }

private:
    QTemporaryDir dir_;
    QString path_;
};
