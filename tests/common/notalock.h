#pragma once
// What may lie under a lock file's name that no running copy made: a FIFO (watched, so a
// start that waits in it fails instead of hanging) or a sparse 4 GiB file. Removed again
// when the case ends.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <memory>

#include "fifowatch.h"

class TNotALock {
public:
    static constexpr const char *kinds[] = {"FIFO", "4 GiB file"};
    static constexpr qint64 huge = qint64(4) << 30;

    TNotALock(const QString &path, const char *kind) : m_path(path)
    {
        if (QByteArray(kind) == "FIFO") {
            m_fifo = std::make_unique<TFifoWatch>(path);
            made = m_fifo->made;
            return;
        }
        QFile f(path);
        made = f.open(QIODevice::WriteOnly) && f.write("12345\nprogram\n") > 0;
        f.close();
        made = made && QFile::resize(path, huge);
    }
    ~TNotALock()
    {
        m_fifo.reset();
        QFile::remove(m_path);
    }
    TNotALock(const TNotALock &) = delete;
    TNotALock &operator=(const TNotALock &) = delete;

    // Nothing waited in it, nothing replaced or cut it.
    void expectUntouched() const
    {
        if (m_fifo) {
            EXPECT_FALSE(m_fifo->released);
            EXPECT_TRUE(m_fifo->stillfifo());
        } else {
            EXPECT_EQ(QFileInfo(m_path).size(), huge);
        }
    }

    bool made = false;

private:
    QString m_path;
    std::unique_ptr<TFifoWatch> m_fifo;
};
