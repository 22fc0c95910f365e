#pragma once
// Lock files as programs leave them: a serial device's, as terminal programs write it, the
// pid in ten columns alone ("%10d\n") or with their name and the user's ("%10d name user\n");
// Qt's, "pid\nname\nhost\n" and lines of its own after; old programs' four binary bytes. A
// running Qt program also holds its lock file flock'ed. One look, one verdict and one removal
// serve the port locks and the programs' single-instance locks alike.

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace jy {

// Who a lock file's bytes name.
struct TLockOwner {
    qint64 pid = 0;    // 0: the lock names no program; over INT_MAX: one no process can have
    QByteArray name;   // the program's name, in Qt's form only
};

// A 4-byte file holding a NUL byte is the binary form. Else the pid is the first field of the
// first line, ended by a blank, a NUL or the line's end, whatever follows it there. The name
// is read only from Qt's form: the pid alone on line 1, a name on line 2, a host on line 3.
TLockOwner lockowner(const QByteArray &bytes);

// A lock that names no program is taken once it is this old, as Qt takes it: a program
// may be between making the file and writing it.
inline constexpr int unnamedlockseconds = 30;

// What a look at a lock found.
struct TLockFacts {
    qint64 pid = 0;              // who it names; 0: no program
    bool running = false;        // a process of that pid runs
    bool anotherprogram = false; // that process runs another program than the lock names
    bool own = false;            // written by this process (its pid, since it started)
    bool flocked = false;        // a running program holds the file flock'ed
    qint64 age = 0;              // seconds since it was written, negative when dated ahead;
                                 // a day at most either way
};

enum class TLockVerdict {
    Held,       // a running program's
    HeldHere,   // held by this very process
    Young,      // names no program and may be one being made: taken once it is older
    Stale,      // its program has gone: to be removed
};

// The policy, on facts alone. A flock'ed file is held whatever it names or however old it is;
// so is one this process wrote, which the flock cannot tell.
TLockVerdict lockverdict(const TLockFacts &facts);

// One look at what lies under a lock's name, no open of anything but a regular file.
struct TLockLook {
    enum Kind {
        None,        // nothing there
        Failed,      // the name cannot be looked at (err)
        Dangling,    // a link to nothing
        NotRegular,  // a FIFO, socket, device or folder, or a link to one: never opened
        TooLarge,    // far larger than any lock
        Unreadable,  // a regular file this process may not open (err): facts from its name only
        Read,        // read: fd stays open
    };
    Kind kind = None;
    int err = 0;
    int fd = -1;
    int self = -1;       // O_PATH of what the name held, a link itself included: held so
                         // that its inode number goes to no new file before the removal
    dev_t dev = 0;       // what the name held when looked at, for the removal to check
    ino_t ino = 0;
    TLockFacts facts;
    TLockLook() = default;
    TLockLook(const TLockLook &) = delete;
    TLockLook &operator=(const TLockLook &) = delete;
    TLockLook(TLockLook &&other) noexcept;
    TLockLook &operator=(TLockLook &&other) noexcept;
    ~TLockLook();
    // Takes the file's flock, for a removal; false when a program holds it by now.
    bool hold() const;
    // Hands the descriptor, and the flock it holds, to the caller.
    int release();
};

// The name and a link's target are taken by O_PATH, which opens no device; only a regular
// file is opened to be read, through that descriptor, whatever the name holds by then.
TLockLook looklock(const QString &path);

// A descriptor closed with the scope.
struct TClosing {
    int fd = -1;
    TClosing() = default;
    TClosing(const TClosing &) = delete;
    TClosing &operator=(const TClosing &) = delete;
    ~TClosing();
};

// Removes what the name holds while it is still the object judged (`dev`, `ino`; the caller
// holds it open, so that its number goes to no new file meanwhile): an empty folder by rmdir,
// anything else by unlink, a link as the link itself. 0 when it is gone (or was replaced, for
// a new look to judge), else the removal's errno.
int removejudged(const QString &path, dev_t dev, ino_t ino);

// Removes the stale lock that `look` found, unless the name holds something else by now.
int removestale(const QString &path, const TLockLook &look);

// Looks at the device's lock before it is opened, under the device's name and, through a
// link, under its target's. A stale lock under the device's own name (its program gone, in
// Qt's form now another program's, a link to nothing, or one that names no program and is
// over unnamedlockseconds old) is removed, for the opening to take. Returns why the device
// cannot be taken (a running program's lock, which is left byte for byte, or what can be no
// lock), or nothing when it can.
QString clearportlock(const QString &device);

} // namespace jy
