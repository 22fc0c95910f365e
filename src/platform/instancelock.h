#pragma once
// The single-instance lock of a program: a lock file in the user's runtime folder, taken
// with no wait.

class QLockFile;

namespace jy {

// How taking a program's single-instance lock went.
enum class TLockTake {
    Taken,    // the lock is held until it is unlocked or the process ends
    Held,     // another running copy holds it, or is taking it this moment
    NoLock,   // no lock can be made under the name
};

// A stale lock that its folder does not let go, held flock'ed for as long as it is kept, as
// a running copy holds its own lock file: the next start then sees a copy running.
class TKeptLock {
public:
    TKeptLock() = default;
    ~TKeptLock();
    TKeptLock(const TKeptLock &) = delete;
    TKeptLock &operator=(const TKeptLock &) = delete;
    bool holding() const { return fd >= 0; }
    // Takes over the descriptor, and the flock it holds.
    void keep(int descriptor);
    void release();

private:
    int fd = -1;
};

// Takes the lock at once. What lies under its name that no lock can be (anything but a
// regular file, or one far larger than any lock) is removed first, unread: a link as the
// link itself, a folder only when empty. A lock found there is judged by the rules of port
// locks, but for one this process may not read, which is judged by its age alone: a running
// copy's (or one being made) answers Held; a stale one is removed by this start and the lock
// taken. NoLock when no lock can be made under the name, or when the stale lock's removal was
// refused. A stale lock that could be opened, and whose unlink failed with EROFS, EPERM or
// EACCES, is then kept in `kept` for as long as the caller runs.
TLockTake takelock(QLockFile &lock, TKeptLock &kept);

} // namespace jy
