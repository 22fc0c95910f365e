#pragma once
// A character device of the test's own, to lie where no regular file lies: the slave of a
// new pty. It lives on devpts, where no file can be made, so a fault that wrote or renamed
// through a link to it could never replace a device the machine needs. What a killed test
// left under its lock name is cleared, and its number goes to no new pty while a lock this
// process took on it is there.

#include "lockfolder.h"

#include <QString>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

class TOwnDevice {
public:
    TOwnDevice()
    {
        closeretired();
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            if (const char *name = ::ptsname(m_master)) {
                path = QString::fromLocal8Bit(name);
                clearlocksof(path);
            }
    }
    // A program that still holds the slave keeps its number from new ptys until its lock
    // is gone.
    ~TOwnDevice() { closepty(m_master, path); }
    TOwnDevice(const TOwnDevice &) = delete;
    TOwnDevice &operator=(const TOwnDevice &) = delete;

    QString path;   // empty when no pty could be made
    int master() const { return m_master; }

private:
    int m_master = -1;
};
