#pragma once
// A folder in which no file can be made, or a file that cannot be written.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// A folder in which no file can be created, or a file that cannot be written, for
// root too (chmod stops an ordinary user; root is stopped by the immutable flag).
// `ok` is false where neither works.
class TUnwritable {
public:
    explicit TUnwritable(const QString &path) : path(path), folder(QFileInfo(path).isDir())
    {
        // Root's writes ignore the mode, which is left as it is (a runtime folder must keep
        // its 0700).
        if (::geteuid() != 0)
            QFile::setPermissions(path, QFileDevice::ReadOwner | (folder ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
        if (canwrite())
            immutable = setImmutable(true);
        ok = !canwrite();
    }
    ~TUnwritable()
    {
        if (immutable)
            setImmutable(false);
        if (::geteuid() != 0)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | (folder ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
    }
    TUnwritable(const TUnwritable &) = delete;
    TUnwritable &operator=(const TUnwritable &) = delete;
    bool ok = false;

private:
    bool canwrite() const
    {
        if (!folder)
            return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
        QFile probe(path + QStringLiteral("/.probe"));
        const bool can = probe.open(QIODevice::WriteOnly);
        if (can)
            probe.remove();
        return can;
    }
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | (folder ? O_DIRECTORY : 0));
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    QString path;
    bool folder;
    bool immutable = false;
};
