#pragma once
// What may lie under a lock file's name that no running copy made and that no lock can be:
// a FIFO (watched, so a start that waits in it fails instead of hanging), a sparse 4 GiB
// file, an empty folder, a link to a FIFO. Removed again when the case ends, and also should
// the test be killed first.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QString>
#include <memory>

#include "fifowatch.h"
#include "lockfolder.h"

class TNotALock {
public:
    static constexpr const char *kinds[] = {"FIFO", "4 GiB file", "empty folder", "link to a FIFO"};
    static constexpr qint64 huge = qint64(4) << 30;

    TNotALock(const QString &path, const char *kind) : m_path(path), m_kind(kind)
    {
        planted(m_path);
        planted(target());
        if (m_kind == "FIFO" || m_kind == "link to a FIFO") {
            m_fifo = std::make_unique<TFifoWatch>(m_kind == "FIFO" ? m_path : target());
            made = m_fifo->made && (m_kind == "FIFO" || QFile::link(target(), m_path));
        } else if (m_kind == "empty folder") {
            made = QDir().mkdir(m_path);
        } else {
            QFile f(m_path);
            made = f.open(QIODevice::WriteOnly) && f.write("12345\nprogram\n") > 0;
            f.close();
            made = made && QFile::resize(m_path, huge);
        }
    }
    ~TNotALock()
    {
        m_fifo.reset();
        if (!QFile::remove(m_path))
            QDir().rmdir(m_path);
        QFile::remove(target());
        unplanted(m_path);
        unplanted(target());
    }
    TNotALock(const TNotALock &) = delete;
    TNotALock &operator=(const TNotALock &) = delete;

    // A lock of a running copy has taken its place, which a second lock on the name cannot
    // take; nothing waited in the FIFO, and a link went as the link, its FIFO stays.
    void expectALockInItsPlace() const
    {
        if (m_fifo) {
            EXPECT_FALSE(m_fifo->released);
        }
        if (m_kind == "link to a FIFO") {
            EXPECT_TRUE(m_fifo->stillfifo());
        }
        // Only what looks like a lock is tried: the try reads it.
        const QFileInfo lock(m_path);
        ASSERT_TRUE(lock.isFile() && !lock.isSymLink() && lock.size() < 4096) << "no lock in its place";
        QLockFile second(m_path);
        EXPECT_FALSE(second.tryLock(0));
        EXPECT_EQ(second.error(), QLockFile::LockFailedError);
    }

    // Nothing waited in it, nothing replaced, removed or cut it.
    void expectUntouched() const
    {
        const QFileInfo there(m_path);
        if (m_fifo) {
            EXPECT_FALSE(m_fifo->released);
            EXPECT_TRUE(m_fifo->stillfifo());
        }
        if (m_kind == "link to a FIFO") {
            EXPECT_TRUE(there.isSymLink());
        } else if (m_kind == "empty folder") {
            EXPECT_TRUE(there.isDir());
        } else if (m_kind == "4 GiB file") {
            EXPECT_EQ(there.size(), huge);
        }
    }

    bool made = false;

private:
    QString target() const { return m_path + QStringLiteral("-fifo"); }

    QString m_path;
    QByteArray m_kind;
    std::unique_ptr<TFifoWatch> m_fifo;
};
