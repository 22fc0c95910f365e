#include "instancelock.h"

#include "readfile.h"

#include <QFile>
#include <QLockFile>
#include <cerrno>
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

} // namespace

TLockTake takelock(QLockFile &lock)
{
    if (!clearlockname(QFile::encodeName(lock.fileName())))
        return TLockTake::NoLock;
    if (lock.tryLock(0))
        return TLockTake::Taken;
    return lock.error() == QLockFile::LockFailedError ? TLockTake::Held : TLockTake::NoLock;
}

} // namespace jy
