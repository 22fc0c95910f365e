#pragma once
// The single-instance lock of a program: a lock file in the user's runtime folder, taken
// with no wait.

class QLockFile;

namespace jy {

// How taking a program's single-instance lock went.
enum class TLockTake {
    Taken,    // the lock is held until it is unlocked or the process ends
    Held,     // another running copy holds it
    NoLock,   // no lock can be made under the name
};

// Takes the lock at once. A lock is read to tell a running copy from a stale lock, so what
// lies under its name that no lock can be (anything but a regular file, or one far larger
// than any lock) is removed first, unread: a link as the link itself, a folder only when
// empty. NoLock when it cannot be removed or the folder cannot take the file, also when a
// stale lock lies there that the folder does not let go.
TLockTake takelock(QLockFile &lock);

} // namespace jy
