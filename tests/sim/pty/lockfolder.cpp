#include "lockfolder.h"

#include "portlock.h"
#include "serialport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// What a killed test left under a lock's name goes; what a running process holds stays.
void clearleft(const QString &path)
{
    const jy::TLockLook look = jy::looklock(path);
    switch (look.kind) {
    case jy::TLockLook::None:
    case jy::TLockLook::Failed:
    case jy::TLockLook::Unreadable:   // another user's: who it names cannot be told
        return;
    case jy::TLockLook::Dangling:
        jy::removestale(path, look);
        return;
    case jy::TLockLook::NotRegular:
    case jy::TLockLook::TooLarge: {
        std::error_code ec;
        std::filesystem::remove_all(QFile::encodeName(path).toStdString(), ec);
        return;
    }
    case jy::TLockLook::Read:
        break;
    }
    switch (jy::lockverdict(look.facts)) {
    case jy::TLockVerdict::Held:
    case jy::TLockVerdict::HeldHere:
        return;
    case jy::TLockVerdict::Young:
    case jy::TLockVerdict::Stale:
        break;
    }
    // Flock'ed until it is gone, so no program that asks the flock first takes it meanwhile.
    if (look.hold())
        jy::removestale(path, look);
}

// Whether the lock under this name is this process's own.
bool heldhere(const QString &lock)
{
    if (lock.isEmpty())
        return false;
    const jy::TLockLook look = jy::looklock(lock);
    return look.kind == jy::TLockLook::Read && jy::lockverdict(look.facts) == jy::TLockVerdict::HeldHere;
}

struct TRetired {
    int fd;
    QString lock;
};
std::mutex retiredguard;
std::vector<TRetired> retired;

} // namespace

void clearlocksof(const QString &device)
{
    const QString name = QFileInfo(jy::SerialLockFile(device)).fileName();
    if (name.isEmpty())
        return;
    for (const QString &folder : jy::SerialLockFolders()) {
        clearleft(folder + '/' + name);
        for (const QString &suffix : {QStringLiteral("-fifo"), QStringLiteral(".rmlock")}) {
            std::error_code ec;
            std::filesystem::remove_all(QFile::encodeName(folder + '/' + name + suffix).toStdString(), ec);
        }
    }
    ownlockof(device);
}

void closepty(int master, const QString &slave, int kept)
{
    const QString lock = slave.isEmpty() ? QString() : jy::SerialLockFile(slave);
    // Opened before the master goes: the slave's name goes with it.
    if (kept < 0 && master >= 0 && heldhere(lock))
        kept = ::open(QFile::encodeName(slave).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master >= 0)
        ::close(master);
    if (kept >= 0) {
        const std::lock_guard hold(retiredguard);
        retired.push_back({kept, lock});
    }
    closeretired();
}

void closeretired()
{
    const std::lock_guard hold(retiredguard);
    std::erase_if(retired, [](const TRetired &r) {
        if (heldhere(r.lock))
            return false;
        ::close(r.fd);
        return true;
    });
}

namespace {

// The keeper's table of what is planted, made before the fork: after it only calls that
// are safe in a child of a process with threads run.
constexpr int MaxPlanted = 512;
constexpr int MaxPath = 1024;
char table[MaxPlanted][MaxPath];
bool plantedhere[MaxPlanted];   // removed whatever it holds then
bool ownlock[MaxPlanted];       // removed only while it names the test's pid
long testpid = 0;
char line[8192];

// A line is "+path" (planted), "-path" (removed by the test) or "=path" (a lock that the
// test's own opening of a device may leave).
void take(const char *text, std::size_t n)
{
    if (n < 2 || n >= MaxPath)
        return;
    int slot = -1;
    for (int i = 0; i < MaxPlanted && slot < 0; ++i)
        if ((plantedhere[i] || ownlock[i]) && std::strncmp(table[i], text + 1, n - 1) == 0 && table[i][n - 1] == 0)
            slot = i;
    if (slot < 0) {
        if (text[0] == '-')
            return;
        for (int i = 0; i < MaxPlanted && slot < 0; ++i)
            if (!plantedhere[i] && !ownlock[i])
                slot = i;
        if (slot < 0)
            return;
        std::memcpy(table[slot], text + 1, n - 1);
        table[slot][n - 1] = 0;
    }
    if (text[0] == '=')
        ownlock[slot] = true;
    else
        plantedhere[slot] = text[0] == '+';
}

bool later(const timespec &a, const timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Removes the test's own lock, left as the test ended: one whose first line is the test's pid
// alone, as Qt writes it, or one that Qt made and was stopped before it wrote: empty, flock'ed
// by no one (Qt takes the flock as soon as it has made the file) and made before the test
// ended (a later one is another test's). Only a regular file is opened.
void removeleft(const char *path, long pid, const timespec &ended)
{
    struct stat st {};
    if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {};
    bool left = false;
    if (::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev) {
        char head[32] = {};
        const ssize_t n = ::pread(fd, head, sizeof head - 1, 0);
        if (n > 0) {
            char *end = nullptr;
            const long named = std::strtol(head, &end, 10);
            left = end != head && *end == '\n' && named == pid;
        } else if (n == 0) {
            left = !later(opened.st_mtim, ended) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        }
    }
    // Removed only while the name holds what was judged; the flock, if taken, is held until then.
    struct stat now {};
    if (left && ::lstat(path, &now) == 0 && now.st_ino == opened.st_ino && now.st_dev == opened.st_dev)
        ::unlink(path);
    ::close(fd);
}

[[noreturn]] void keep(int in)
{
    std::size_t have = 0;
    for (;;) {
        const ssize_t n = ::read(in, line + have, sizeof line - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += std::size_t(n);
        std::size_t start = 0;
        for (std::size_t i = 0; i < have; ++i)
            if (line[i] == '\n') {
                take(line + start, i - start);
                start = i + 1;
            }
        std::memmove(line, line + start, have - start);
        have -= start;
        if (have == sizeof line)
            have = 0;
    }
    timespec ended {};
    ::clock_gettime(CLOCK_REALTIME, &ended);
    for (int i = 0; i < MaxPlanted; ++i) {
        if (plantedhere[i]) {
            if (::unlink(table[i]) != 0)
                ::rmdir(table[i]);
        } else if (ownlock[i]) {
            removeleft(table[i], testpid, ended);
        }
    }
    ::_exit(0);
}

int keeper()
{
    static int out = [] {
        // A socket rather than a pipe: a write after the keeper is gone fails, and raises no
        // SIGPIPE in the test.
        testpid = long(::getpid());
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            // Twice forked, in a session of its own: no kill of the test's process tree or
            // group reaches it, and it holds nothing of the test's open but the pipe.
            ::setsid();
            if (::fork() != 0)
                ::_exit(0);
            ::signal(SIGINT, SIG_IGN);
            ::signal(SIGTERM, SIG_IGN);
            ::signal(SIGHUP, SIG_IGN);
            const int in = fds[0];
            for (int fd = 0; fd < 65536; ++fd)
                if (fd != in)
                    ::close(fd);
            keep(in);
        }
        ::close(fds[0]);
        if (child < 0) {
            ::close(fds[1]);
            return -1;
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return fds[1];
    }();
    return out;
}

void tell(char what, const QString &path)
{
    const int fd = keeper();
    if (fd < 0)
        return;
    const QByteArray message = what + QFile::encodeName(QFileInfo(path).absoluteFilePath()) + '\n';
    [[maybe_unused]] const ssize_t n = ::send(fd, message.constData(), std::size_t(message.size()), MSG_NOSIGNAL);
}

} // namespace

void planted(const QString &path) { tell('+', path); }

void ownlockof(const QString &device) { ownlockfile(jy::SerialLockFile(device)); }

void ownlockfile(const QString &path)
{
    if (!path.isEmpty())
        tell('=', path);
}

void unplanted(const QString &path) { tell('-', path); }

qint64 endedpid()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    if (!ended.waitForStarted())
        return 0;
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    return pid;
}
