#pragma once
// A FIFO under a file's name, watched: should the code under test wait in it for a writer,
// the watch lets it go after `patience` (it opens the other end, writes `feed` and closes
// it), so the test fails on `released` instead of hanging. Only that FIFO is let go: what
// the code under test puts in its place is left alone.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

class TFifoWatch {
public:
    explicit TFifoWatch(const QString &path, std::chrono::milliseconds patience = std::chrono::seconds(10),
                        QByteArray feed = {})
        : m_path(QFile::encodeName(path)), m_feed(std::move(feed))
    {
        made = ::mkfifo(m_path.constData(), 0600) == 0 && ::lstat(m_path.constData(), &m_made) == 0;
        if (made)
            m_thread = std::thread([this, patience] { watch(patience); });
    }
    ~TFifoWatch()
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    TFifoWatch(const TFifoWatch &) = delete;
    TFifoWatch &operator=(const TFifoWatch &) = delete;

    // Still a FIFO under the name (nothing replaced it).
    bool stillfifo() const
    {
        struct stat st {};
        return ::lstat(m_path.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

    bool made = false;
    std::atomic<bool> released{false};   // something waited in the FIFO and had to be let go

private:
    void watch(std::chrono::milliseconds patience)
    {
        const auto until = std::chrono::steady_clock::now() + patience;
        std::unique_lock<std::mutex> g(m_mutex);
        while (!m_done) {
            if (m_wake.wait_until(g, until) == std::cv_status::timeout)
                break;
        }
        // Keep letting go until the test ends: a reader may come back for more.
        while (!m_done) {
            g.unlock();
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                struct stat st {};
                if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_dev == m_made.st_dev
                    && st.st_ino == m_made.st_ino) {
                    released = true;
                    // A short write lets the reader go all the same.
                    [[maybe_unused]] const ssize_t n = ::write(fd, m_feed.constData(), std::size_t(m_feed.size()));
                }
                ::close(fd);
            }
            g.lock();
            m_wake.wait_for(g, std::chrono::milliseconds(100));
        }
    }

    QByteArray m_path, m_feed;
    struct stat m_made {};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
};
