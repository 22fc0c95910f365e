#include "portlock.h"

#include "readfile.h"
#include "serialport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jy {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Whether the running pid is now another program than the one a lock of Qt's form names:
// the pid was reused after that program died. A program file that cannot be read (another
// user's) may be the lock's own, so it counts as the same.
bool anotherprogram(qint64 pid, const QByteArray &name)
{
    char exe[PATH_MAX];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t n = ::readlink(link.constData(), exe, sizeof exe);
    if (n < 0)
        return errno == ENOENT;   // no program file: a zombie or a kernel thread
    QByteArray path(exe, n);
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    const auto filename = [](const QByteArray &p) { return p.mid(p.lastIndexOf('/') + 1); };
    return filename(path) != filename(name);
}

QString systemtext(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QString heldtext(const QString &device, qint64 pid, const QString &path)
{
    return QStringLiteral("%1: in use by another program (pid %2, lock file %3)").arg(device).arg(pid).arg(path);
}

// Reads at most this much of a lock: no lock form needs more.
constexpr qsizetype lockhead = 4096;

// One look at the lock under `path`. A stale one is removed when `takeable` (the name the
// opening locks by); else it is only read. Returns why the device is refused; `again` is
// set when the name changed under the look and is to be looked at again.
QString judge(const QString &device, const QString &path, bool takeable, bool &again)
{
    again = false;
    const QByteArray native = QFile::encodeName(path);
    struct stat name {};
    if (::lstat(native.constData(), &name) != 0)
        return {};   // no lock, or none this program can look at: the opening says
    const auto remove = [&]() -> QString {
        if (!takeable)
            return {};
        // What is removed is what was judged: a lock made in its place meanwhile is judged anew.
        struct stat now {};
        if (::lstat(native.constData(), &now) != 0 || now.st_ino != name.st_ino || now.st_dev != name.st_dev) {
            again = true;
            return {};
        }
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return QStringLiteral("%1: the stale lock file %2 cannot be removed: %3").arg(device, path, systemtext(errno));
        return {};
    };
    if (S_ISLNK(name.st_mode)) {
        struct stat target {};
        if (::stat(native.constData(), &target) != 0 && errno == ENOENT)
            return remove();   // a link to nothing names no program
    }
    const TOpenResult lock = openregular(path);
    if (lock.status == TFileStatus::Absent) {
        again = true;
        return {};
    }
    if (lock.status == TFileStatus::NotRegular)
        return QStringLiteral("%1: %2").arg(device, notregulartext(path));
    if (!lock)
        return QStringLiteral("%1: the lock file %2 cannot be read: %3").arg(device, path, lock.reason);
    if (lock.size > wholefilelimit)
        return QStringLiteral("%1: %2 is too large for a lock file").arg(device, path);
    QByteArray bytes(lockhead, Qt::Uninitialized);
    const ssize_t got = ::pread(lock.fd, bytes.data(), std::size_t(bytes.size()), 0);
    if (got < 0)
        return QStringLiteral("%1: the lock file %2 cannot be read: %3").arg(device, path, systemtext(errno));
    bytes.truncate(got);
    struct stat st {};
    ::fstat(lock.fd, &st);

    const TLockOwner owner = lockowner(bytes);
    if (owner.pid == qint64(::getpid()))
        return {};   // this program's own: the opening judges it
    if (owner.pid > 0) {
        if (processrunning(owner.pid) && (owner.name.isEmpty() || !anotherprogram(owner.pid, owner.name)))
            return heldtext(device, owner.pid, path);
    } else {
        const long long age = static_cast<long long>(::time(nullptr)) - static_cast<long long>(st.st_mtim.tv_sec);
        if (std::llabs(age) <= unnamedlockseconds)
            return QStringLiteral("%1: the lock file %2 names no program; such a lock is taken once it is %3 s old")
                .arg(device, path)
                .arg(unnamedlockseconds);
    }
    // Stale. A program that holds its lock file locked (as Qt does) still runs.
    if (takeable && !lockfilefree(lock.fd)) {
        if (owner.pid > 0)
            return heldtext(device, owner.pid, path);
        return QStringLiteral("%1: in use by another program (lock file %2)").arg(device, path);
    }
    return remove();
}

} // namespace

bool processrunning(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

bool lockfilefree(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

TLockOwner lockowner(const QByteArray &bytes)
{
    TLockOwner owner;
    const qsizetype end = bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n');
    qsizetype i = 0;
    while (i < end && blank(bytes[i]))
        ++i;
    qsizetype j = i;
    while (j < end && bytes[j] >= '0' && bytes[j] <= '9')
        ++j;
    if (j > i && j - i <= 10 && (j == end || blank(bytes[j]))) {
        const qint64 pid = bytes.mid(i, j - i).toLongLong();
        owner.pid = pid <= INT_MAX ? pid : 0;
        qsizetype k = j;
        while (k < end && blank(bytes[k]))
            ++k;
        // Qt's form: the pid alone on its line, the program's name on the next.
        if (k == end && end < bytes.size()) {
            const qsizetype next = bytes.indexOf('\n', end + 1);
            owner.name = bytes.mid(end + 1, next < 0 ? -1 : next - end - 1);
            if (owner.name.endsWith('\r'))
                owner.name.chop(1);
        }
        return owner;
    }
    if (bytes.size() == 4) {
        std::int32_t pid = 0;
        std::memcpy(&pid, bytes.constData(), sizeof pid);
        owner.pid = pid > 0 ? pid : 0;
    }
    return owner;
}

QString clearportlock(const QString &device)
{
    QStringList paths{SerialLockFile(device)};
    // A link's target is the name other programs lock the device by; only its own name is
    // the opening's to take.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (!target.isEmpty() && target != device)
        paths << SerialLockFile(target);
    for (int i = 0; i < paths.size(); ++i) {
        if (paths[i].isEmpty())
            continue;
        bool again = true;
        for (int round = 0; again && round < 4; ++round) {
            const QString why = judge(device, paths[i], i == 0, again);
            if (!why.isEmpty())
                return why;
        }
    }
    return {};
}

} // namespace jy
