#pragma once
// A FIFO under a file's name, watched: should the code under test wait in it for a writer,
// the watch lets it go after a few seconds (it opens and closes the other end), so the test
// fails on `released` instead of hanging.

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
#include <unistd.h>

class TFifoWatch {
public:
    explicit TFifoWatch(const QString &path, std::chrono::seconds patience = std::chrono::seconds(10))
        : m_path(QFile::encodeName(path))
    {
        made = ::mkfifo(m_path.constData(), 0600) == 0;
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
    void watch(std::chrono::seconds patience)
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
                released = true;
                ::close(fd);
            }
            g.lock();
            m_wake.wait_for(g, std::chrono::milliseconds(100));
        }
    }

    QByteArray m_path;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
};
