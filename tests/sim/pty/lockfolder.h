#pragma once
// The machine's lock folders are shared with every program on it. What a test plants there,
// or anywhere under a lock's name, is removed again however the test ends: a keeper process
// outside the test's process tree removes what is still planted once the test is gone,
// killed at its time limit included.

#include <QString>
#include <QStringList>

// Removes what a killed test left under the device's lock name in every lock folder: a lock
// whose program has gone or that names no program, a link, a FIFO, an empty folder, and what
// the tests plant beside them. Only for a pty the test has just made. A lock that a running
// program holds, judged as the programs judge it, is left byte for byte, and so is one of
// another user's that cannot be read: it may be another test's, whose program has not let go
// of a pty of that number yet. The lock that opening the device makes is then registered
// with ownlockof().
void clearlocksof(const QString &device);

// The lock file that opening the device takes is removed by the keeper, should the test end
// while it is there, but only while it names the test's own pid, or is empty and flock'ed by
// no one (Qt was stopped between making it and writing it): a later test may hold a new pty
// of that number.
void ownlockof(const QString &device);
// The same for a lock file named by its path.
void ownlockfile(const QString &path);

// Closes a pty's master, which hangs its slave up. A program of this process that still holds
// the slave closes its descriptor before it removes its lock by name, and a new pty of that
// number in between may be another test's, whose lock the removal would take: so while a lock
// under the slave's name is this process's, a slave descriptor is kept, `kept` (taken over)
// or one opened here, to keep the number from any new pty. Each is closed once its lock is
// gone, seen at a later closepty() or closeretired().
void closepty(int master, const QString &slave, int kept = -1);
// Closes the kept slaves whose locks are gone; called as a pty is made.
void closeretired();

// The path is the test's to remove; should the test end first, the keeper removes it
// (a file, a link or an empty folder).
void planted(const QString &path);
// The test removed it itself.
void unplanted(const QString &path);

// The pid of a process that has ended, as a lock that a killed program left names it.
qint64 endedpid();
