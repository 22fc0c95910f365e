#include "lockfolder.h"

#include "serialport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

QStringList lockfolders()
{
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
}

void clearlocksof(const QString &device)
{
    const QString name = QFileInfo(jy::SerialLockFile(device)).fileName();
    if (name.isEmpty())
        return;
    for (const QString &folder : lockfolders())
        for (const QString &suffix : {QString(), QStringLiteral("-fifo"), QStringLiteral(".rmlock")}) {
            std::error_code ec;
            std::filesystem::remove_all(QFile::encodeName(folder + '/' + name + suffix).toStdString(), ec);
        }
}

namespace {

// The keeper's table of what is planted, made before the fork: after it only calls that
// are safe in a child of a process with threads run.
constexpr int MaxPlanted = 128;
constexpr int MaxPath = 1024;
char table[MaxPlanted][MaxPath];
char line[8192];

void take(const char *text, std::size_t n)
{
    if (n < 2 || n >= MaxPath)
        return;
    const bool add = text[0] == '+';
    for (auto &entry : table)
        if (entry[0] && std::strncmp(entry, text + 1, n - 1) == 0 && entry[n - 1] == 0) {
            if (!add)
                entry[0] = 0;
            return;
        }
    if (!add)
        return;
    for (auto &entry : table)
        if (!entry[0]) {
            std::memcpy(entry, text + 1, n - 1);
            entry[n - 1] = 0;
            return;
        }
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
    for (auto &entry : table)
        if (entry[0] && ::unlink(entry) != 0)
            ::rmdir(entry);
    ::_exit(0);
}

int keeper()
{
    static int out = [] {
        // A socket rather than a pipe: a write after the keeper is gone fails, and raises no
        // SIGPIPE in the test.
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
