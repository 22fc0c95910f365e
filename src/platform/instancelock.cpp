#include "instancelock.h"

#include "portlock.h"
#include "readfile.h"

#include <QFile>
#include <QLockFile>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jy {

namespace {

// What lstat finds under a lock file's name may be a lock: a regular file of a lock's size.
bool maybelock(const struct stat &st) { return S_ISREG(st.st_mode) && qint64(st.st_size) <= wholefilelimit; }

// Removes from a lock file's name what no lock can be. True when the name is then free or
// holds what may be a lock, for the lock itself to judge.
bool clearlockname(const QByteArray &name)
{
    // Each removal comes straight after its own look, and each round looks again: a copy
    // starting at the same moment may have cleared the name and made its lock there, which
    // is then judged a lock and kept.
    for (int round = 0; round < 4; ++round) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0)
            return errno == ENOENT;
        if (maybelock(st))
            return true;
        // rmdir takes an empty folder only; unlink takes a link itself, not what it names.
        if ((S_ISDIR(st.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData())) != 0
            && errno != ENOENT && errno != ENOTDIR && errno != EISDIR)
            return false;
    }
    return false;
}

// A lock that the try judged stale and still left in place: its folder takes no change (the
// stale lock cannot be removed, nor one made). A running copy keeps its lock file locked.
bool stalebutkept(const QLockFile &lock, const QByteArray &name)
{
    qint64 pid = 0;
    QString host, app;
    if (lock.getLockInfo(&pid, &host, &app)) {
        if (pid <= 0 || processrunning(pid))
            return false;
    } else {
        struct stat st {};
        if (::stat(name.constData(), &st) != 0)
            return false;
        const long long age = static_cast<long long>(::time(nullptr)) - static_cast<long long>(st.st_mtim.tv_sec);
        if (lock.staleLockTime() <= 0 || std::llabs(age) * 1000 <= lock.staleLockTime())
            return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool unlocked = lockfilefree(fd);
    ::close(fd);
    return unlocked;
}

} // namespace

TLockTake takelock(QLockFile &lock)
{
    const QByteArray name = QFile::encodeName(lock.fileName());
    if (!clearlockname(name))
        return TLockTake::NoLock;
    if (lock.tryLock(0))
        return TLockTake::Taken;
    if (lock.error() != QLockFile::LockFailedError || stalebutkept(lock, name))
        return TLockTake::NoLock;
    return TLockTake::Held;
}

} // namespace jy
