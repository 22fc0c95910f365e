#pragma once
// The machine's lock folders are shared with every program on it. What a test plants there,
// or anywhere under a lock's name, is removed again however the test ends: a keeper process
// outside the test's process tree removes what is still planted once the test is gone,
// killed at its time limit included.

#include <QString>
#include <QStringList>

// Removes whatever lies under the device's lock name in every lock folder: a lock, a link,
// a FIFO, an empty folder, and what the tests plant beside them. Only for a pty the test has
// just made, which no running program can hold: what lies there was left by a test that
// was killed before it could remove it. The lock that opening the device makes is then
// registered with ownlockof().
void clearlocksof(const QString &device);

// The lock file that opening the device takes is removed by the keeper, should the test end
// while it is there, but only while it names the test's own pid: a later test may hold a
// new pty of that number.
void ownlockof(const QString &device);

// The path is the test's to remove; should the test end first, the keeper removes it
// (a file, a link or an empty folder).
void planted(const QString &path);
// The test removed it itself.
void unplanted(const QString &path);

// The pid of a process that has ended, as a lock that a killed program left names it.
qint64 endedpid();
