#include "lockfolder.h"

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
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

void clearlocksof(const QString &device)
{
    const QString name = QFileInfo(jy::SerialLockFile(device)).fileName();
    if (name.isEmpty())
        return;
    for (const QString &folder : jy::SerialLockFolders())
        for (const QString &suffix : {QString(), QStringLiteral("-fifo"), QStringLiteral(".rmlock")}) {
            std::error_code ec;
            std::filesystem::remove_all(QFile::encodeName(folder + '/' + name + suffix).toStdString(), ec);
        }
    ownlockof(device);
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

// Whether the lock file's first line is the pid alone, as Qt writes its own.
bool names(const char *path, long pid)
{
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[32] = {};
    const ssize_t n = ::read(fd, head, sizeof head - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    char *end = nullptr;
    const long named = std::strtol(head, &end, 10);
    return end != head && *end == '\n' && named == pid;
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
    for (int i = 0; i < MaxPlanted; ++i) {
        if (plantedhere[i]) {
            if (::unlink(table[i]) != 0)
                ::rmdir(table[i]);
        } else if (ownlock[i] && names(table[i], testpid)) {
            ::unlink(table[i]);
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

void ownlockof(const QString &device)
{
    const QString lock = jy::SerialLockFile(device);
    if (!lock.isEmpty())
        tell('=', lock);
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
