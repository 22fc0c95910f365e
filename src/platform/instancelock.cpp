#include "instancelock.h"

#include "portlock.h"
#include "readfile.h"

#include <QFile>
#include <QLockFile>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace jy {

namespace {

// What lies under a lock file's name, not followed, may be a lock: a regular file of a lock's size.
bool maybelock(const struct stat &st) { return S_ISREG(st.st_mode) && qint64(st.st_size) <= wholefilelimit; }

// Removes from a lock file's name what no lock can be. True when the name is then free or
// holds what may be a lock, for the lock itself to judge.
bool clearlockname(const QString &path)
{
    // Each removal follows its own look, and each round looks again: a copy starting at the
    // same moment may have cleared the name and made its lock there, which is then judged a
    // lock and kept. What was looked at is held until its removal, so that its number goes
    // to no new lock meanwhile.
    const QByteArray name = QFile::encodeName(path);
    for (int round = 0; round < 4; ++round) {
        TClosing held;
        held.fd = ::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (held.fd < 0)
            return errno == ENOENT;
        struct stat st {};
        if (::fstat(held.fd, &st) != 0)
            return false;
        if (maybelock(st))
            return true;
        if (const int err = removejudged(path, st.st_dev, st.st_ino); err != 0 && err != ENOTDIR && err != EISDIR)
            return false;
    }
    return false;
}

// Qt removes a stale lock only while it holds the lock's .rmlock; a remover at work keeps
// that file flock'ed. What a killed remover left there holds nobody off.
bool removerbusy(const QString &rmlock)
{
    const TLockLook look = looklock(rmlock);
    return look.kind == TLockLook::Read && look.facts.flocked;
}

} // namespace

TKeptLock::~TKeptLock() { release(); }

void TKeptLock::keep(int descriptor)
{
    release();
    fd = descriptor;
}

void TKeptLock::release()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

TLockTake takelock(QLockFile &lock, TKeptLock &kept)
{
    kept.release();
    lock.setStaleLockTime(unnamedlockseconds * 1000);
    const QString path = lock.fileName();
    // A stale lock this start removed stays flock'ed, and Qt's .rmlock held, until the next
    // try has made the new lock: no other remover can take that for the stale one.
    TLockLook removed;
    std::unique_ptr<QLockFile> rmlock;
    for (int round = 0; round < 64; ++round) {
        if (!clearlockname(path))
            return TLockTake::NoLock;
        const bool taken = lock.tryLock(0);
        removed = TLockLook();
        rmlock.reset();
        if (taken)
            return TLockTake::Taken;
        const bool inway = lock.error() == QLockFile::LockFailedError;
        TLockLook look = looklock(path);
        switch (look.kind) {
        case TLockLook::None:
            if (!inway)
                return TLockTake::NoLock;   // the folder takes no file
            continue;                       // gone meanwhile
        case TLockLook::Failed:
            return TLockTake::NoLock;
        case TLockLook::Dangling:
        case TLockLook::NotRegular:
        case TLockLook::TooLarge:
            continue;   // put there meanwhile: cleared on the next round
        case TLockLook::Unreadable:
        case TLockLook::Read:
            break;
        }
        if (lockverdict(look.facts) != TLockVerdict::Stale)
            return TLockTake::Held;   // a running copy's, or one being made this moment
        rmlock = std::make_unique<QLockFile>(path + QStringLiteral(".rmlock"));
        if (!rmlock->tryLock(0)) {
            const bool busy = rmlock->error() == QLockFile::LockFailedError && removerbusy(rmlock->fileName());
            rmlock.reset();
            if (busy) {
                ::usleep(2000);
                continue;   // another start removes it this moment
            }
        }
        if (!look.hold())
            continue;   // taken meanwhile by a program that holds it
        const int err = removestale(path, look);
        if (err == 0) {
            removed = std::move(look);
            continue;
        }
        rmlock.reset();
        // The folder keeps it: while this copy runs, its flock tells the next start so.
        if ((err == EROFS || err == EPERM || err == EACCES) && look.fd >= 0)
            kept.keep(look.release());
        return TLockTake::NoLock;
    }
    return TLockTake::Held;   // locks keep coming and going: another start is at it
}

} // namespace jy
