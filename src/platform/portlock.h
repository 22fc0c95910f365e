#pragma once
// A serial device's lock file as other programs leave it: terminal programs write the pid in
// ten columns, alone ("%10d\n") or with their name and the user's ("%10d name user\n"), Qt
// writes "pid\nname\nhost\n", old programs four binary bytes. Qt reads only its own form and
// the bare pid, and judges every other lock by its age alone.

#include <QByteArray>
#include <QString>

namespace jy {

// Who a lock file's bytes name.
struct TLockOwner {
    qint64 pid = 0;    // 0: the lock names no program
    QByteArray name;   // the program's name, in Qt's form only
};

// The pid is the first field of the first line, whatever follows it there; else the old
// 4-byte binary form.
TLockOwner lockowner(const QByteArray &bytes);

// Whether a process of this pid runs, another user's included.
bool processrunning(qint64 pid);

// Locks an open lock file until the descriptor closes; false when a running program holds it
// so, as a Qt program holds its own for as long as it runs.
bool lockfilefree(int fd);

// A lock that names no program is taken once it is this old, as Qt takes it: a program
// may be between making the file and writing it.
inline constexpr int unnamedlockseconds = 30;

// Looks at the device's lock before it is opened. A stale lock, one whose program ended
// (its pid dead, or in Qt's form now another program's), a link to nothing, or one that
// names no program and is over unnamedlockseconds old, is removed, for the opening to
// take. Returns why the device cannot be taken (a running program's lock, which is left
// byte for byte, or what can be no lock), or nothing when it can.
QString clearportlock(const QString &device);

} // namespace jy
