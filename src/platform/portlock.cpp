#include "portlock.h"

#include "readfile.h"
#include "serialport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace jy {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A program's or host's name as Qt writes it on a line of its own: no control bytes, no
// blank at either end.
bool nameline(const QByteArray &line)
{
    if (line.isEmpty() || line.front() == ' ' || line.back() == ' ')
        return false;
    for (const char c : line)
        if (std::uint8_t(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Line `from` of the bytes up to its '\n' (the '\n' and a '\r' before it not included);
// `next` is where the line after it starts, or -1 when this one ends the bytes.
QByteArray lineat(const QByteArray &bytes, qsizetype from, qsizetype &next)
{
    const qsizetype nl = bytes.indexOf('\n', from);
    next = nl < 0 ? -1 : nl + 1;
    QByteArray line = bytes.mid(from, nl < 0 ? -1 : nl - from);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// A program's file name, as a lock names it and as the system shows a running one: a
// program file replaced while it runs (an upgrade) is shown with " (deleted)" after it.
QByteArray programname(QByteArray path)
{
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    return path.mid(path.lastIndexOf('/') + 1);
}

// The name the kernel keeps of a process, which every user may read: the program file's
// name cut to 15 bytes. Empty when the process has gone.
QByteArray processname(const QByteArray &proc)
{
    // "pid (name) state ...": the name may hold blanks and parentheses itself.
    const QByteArray stat = readregular(QFile::decodeName(proc + "/stat"), 512).bytes;
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    return open >= 0 && close > open ? stat.mid(open + 1, close - open - 1) : QByteArray();
}

// Whether the running pid is now another program than the one a lock of Qt's form names:
// the pid was reused after that program died. Another user's program file cannot be read;
// the process's name still tells another program from the lock's own.
bool anotherprogram(qint64 pid, const QByteArray &name)
{
    char exe[PATH_MAX];
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    const ssize_t n = ::readlink((proc + "/exe").constData(), exe, sizeof exe);
    if (n >= 0)
        return programname(QByteArray(exe, n)) != programname(name);
    if (errno == ENOENT)
        return true;   // no program file: a zombie or a kernel thread
    const QByteArray running = processname(proc);
    if (running.isEmpty())
        return true;   // gone meanwhile
    return running != programname(name).left(15);
}

QString systemtext(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Reads at most this much of a lock: no lock form needs more.
constexpr qsizetype lockhead = 4096;

// Any age past this is simply old; so the age cannot overflow, however far off the date.
constexpr qint64 oldage = 86400;

qint64 secondsold(const struct stat &st)
{
    const qint64 now = ::time(nullptr), then = st.st_mtim.tv_sec;
    if (then <= now - oldage)
        return oldage;
    if (then >= now + oldage)
        return -oldage;
    return now - then;
}

// When this program started, on the clock that file times are taken from: a lock naming
// this pid that is older was left by a program that had this pid before.
const timespec started = [] {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}();

bool writtensincestart(const struct stat &st)
{
    return st.st_mtim.tv_sec > started.tv_sec
           || (st.st_mtim.tv_sec == started.tv_sec && st.st_mtim.tv_nsec >= started.tv_nsec);
}

// Whether a process of this pid runs, another user's included.
bool processrunning(qint64 pid)
{
    // kill() would take 0 or a negative pid for a process group.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Whether a running program holds the open file flock'ed, as a Qt program holds its lock for
// as long as it runs. Asked and let go at once: a program that has just made the file takes
// its flock next.
bool flockheld(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

} // namespace

TLockOwner lockowner(const QByteArray &bytes)
{
    TLockOwner owner;
    // Every binary pid under 2^24 holds a NUL byte; no text form does.
    if (bytes.size() == 4 && bytes.contains('\0')) {
        const auto b = [&](int i) { return std::uint32_t(std::uint8_t(bytes[i])); };
        const auto pid = std::int32_t(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
        owner.pid = pid > 0 ? pid : 0;
        return owner;
    }
    qsizetype next = 0;
    const QByteArray first = lineat(bytes, 0, next);
    qsizetype i = 0;
    while (i < first.size() && blank(first[i]))
        ++i;
    qsizetype j = i;
    while (j < first.size() && first[j] >= '0' && first[j] <= '9')
        ++j;
    if (j == i || (j < first.size() && !blank(first[j]) && first[j] != '\0'))
        return owner;
    qsizetype k = i;
    while (k + 1 < j && first[k] == '0')
        ++k;
    const qint64 beyond = qint64(INT_MAX) + 1;
    owner.pid = j - k > 10 ? beyond : std::min(first.mid(k, j - k).toLongLong(), beyond);
    // Qt's form: the pid alone on its line, the program's name on the next, the host after it.
    if (i == 0 && j == first.size() && next > 0) {
        qsizetype afterhost = 0;
        const QByteArray name = lineat(bytes, next, next);
        if (next > 0 && nameline(name) && nameline(lineat(bytes, next, afterhost)))
            owner.name = name;
    }
    return owner;
}

TLockVerdict lockverdict(const TLockFacts &f)
{
    if (f.own)
        return TLockVerdict::HeldHere;
    if (f.flocked)
        return TLockVerdict::Held;
    if (f.pid > 0)
        return f.running && !f.anotherprogram ? TLockVerdict::Held : TLockVerdict::Stale;
    return f.age >= -unnamedlockseconds && f.age <= unnamedlockseconds ? TLockVerdict::Young : TLockVerdict::Stale;
}

TLockLook::TLockLook(TLockLook &&other) noexcept { *this = std::move(other); }

TLockLook &TLockLook::operator=(TLockLook &&other) noexcept
{
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        if (self >= 0)
            ::close(self);
        kind = other.kind;
        err = other.err;
        fd = std::exchange(other.fd, -1);
        self = std::exchange(other.self, -1);
        dev = other.dev;
        ino = other.ino;
        facts = other.facts;
    }
    return *this;
}

TLockLook::~TLockLook()
{
    if (fd >= 0)
        ::close(fd);
    if (self >= 0)
        ::close(self);
}

int TLockLook::release() { return std::exchange(fd, -1); }

bool TLockLook::hold() const { return fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

TLockLook looklock(const QString &path)
{
    TLockLook look;
    const QByteArray native = QFile::encodeName(path);
    // The name's own object, a link itself included, is held from here to the removal, so
    // that its inode number cannot go to a new lock meanwhile. Nothing is opened for reading
    // by the name: what the name holds may change between two calls, and an open of a
    // serial device raises its modem lines. O_PATH opens no device.
    look.self = ::open(native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (look.self < 0) {
        look.err = errno;
        look.kind = look.err == ENOENT ? TLockLook::None : TLockLook::Failed;
        return look;
    }
    struct stat st {};
    if (::fstat(look.self, &st) != 0) {
        look.err = errno;
        look.kind = TLockLook::Failed;
        return look;
    }
    look.dev = st.st_dev;
    look.ino = st.st_ino;
    int target = look.self;
    TClosing followed;   // a link's target
    if (S_ISLNK(st.st_mode)) {
        followed.fd = ::open(native.constData(), O_PATH | O_CLOEXEC);
        if (followed.fd < 0 || ::fstat(followed.fd, &st) != 0) {
            look.err = errno;
            look.kind = look.err == ENOENT ? TLockLook::Dangling : TLockLook::Failed;
            return look;
        }
        target = followed.fd;
    }
    if (!S_ISREG(st.st_mode) || qint64(st.st_size) > wholefilelimit) {
        look.kind = S_ISREG(st.st_mode) ? TLockLook::TooLarge : TLockLook::NotRegular;
        return look;
    }
    // Reopened through the descriptor: the regular file looked at, whatever the name holds now.
    const QByteArray reopen = "/proc/self/fd/" + QByteArray::number(target);
    const int fd = ::open(reopen.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        look.err = errno;
        if (look.err == EACCES || look.err == EPERM) {
            // Another user's: what it names cannot be read, only how old it is.
            look.kind = TLockLook::Unreadable;
            look.facts.age = secondsold(st);
        } else {
            look.kind = TLockLook::Failed;
        }
        return look;
    }
    look.fd = fd;
    if (::fstat(fd, &st) != 0) {
        look.err = errno;
        look.kind = TLockLook::Failed;
        return look;
    }
    if (qint64(st.st_size) > wholefilelimit) {
        look.kind = TLockLook::TooLarge;
        return look;
    }
    QByteArray bytes(lockhead, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, bytes.data(), std::size_t(bytes.size()), 0);
    if (got < 0) {
        look.err = errno;
        look.kind = TLockLook::Failed;
        return look;
    }
    bytes.truncate(got);
    look.kind = TLockLook::Read;
    const TLockOwner owner = lockowner(bytes);
    TLockFacts &f = look.facts;
    f.pid = owner.pid;
    const bool ourpid = f.pid == qint64(::getpid());
    f.own = ourpid && writtensincestart(st);
    f.running = ourpid ? f.own : processrunning(f.pid);
    f.anotherprogram = f.running && !ourpid && !owner.name.isEmpty() && anotherprogram(f.pid, owner.name);
    f.flocked = flockheld(fd);
    f.age = secondsold(st);
    return look;
}

TClosing::~TClosing()
{
    if (fd >= 0)
        ::close(fd);
}

int removejudged(const QString &path, dev_t dev, ino_t ino)
{
    // Removers take turns by the folder's flock, so that no other removal of the same thing
    // and a new lock come between this one's look at the name and its unlink; a stale file's
    // own flock orders only the removers that ask it, and a link has none. A folder kept
    // flock'ed for long by someone else delays a removal, and stops none.
    const QByteArray native = QFile::encodeName(path);
    TClosing folder;
    folder.fd = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int wait = 0; folder.fd >= 0 && wait < 200 && ::flock(folder.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; ++wait)
        ::usleep(500);
    struct stat now {};
    if (::lstat(native.constData(), &now) != 0)
        return errno == ENOENT ? 0 : errno;
    if (now.st_ino != ino || now.st_dev != dev)
        return 0;
    // rmdir takes an empty folder only; unlink takes a link itself, not what it names.
    if ((S_ISDIR(now.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData())) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

int removestale(const QString &path, const TLockLook &look)
{
    // The judged file stays flock'ed meanwhile, so no other remover that asks the flock first
    // (Qt asks it) removes it in between and a new lock after it.
    return removejudged(path, look.dev, look.ino);
}

namespace {

// One look at the lock under `path`. A stale one is removed when `takeable` (the name the
// opening locks by); else it is only read. Returns why the device is refused; `again` is
// set when the name is to be looked at again: it changed under the look, or holds a lock
// that may be one being made (`young` then).
QString judge(const QString &device, const QString &path, bool takeable, bool &again, bool &young)
{
    again = young = false;
    const TLockLook look = looklock(path);
    const auto remove = [&]() -> QString {
        if (!takeable)
            return {};
        // Held from here until it is gone, so no other remover takes a new lock for it.
        if (!look.hold()) {
            again = true;
            return {};
        }
        if (const int err = removestale(path, look))
            return QStringLiteral("%1: the stale lock file %2 cannot be removed: %3").arg(device, path, systemtext(err));
        again = true;
        return {};
    };
    switch (look.kind) {
    case TLockLook::None:
        return {};
    case TLockLook::Failed:
        return QStringLiteral("%1: the lock file %2 cannot be used: %3").arg(device, path, systemtext(look.err));
    case TLockLook::Dangling:
        return remove();   // a link to nothing names no program
    case TLockLook::NotRegular:
        return QStringLiteral("%1: %2").arg(device, notregulartext(path));
    case TLockLook::TooLarge:
        return QStringLiteral("%1: %2 is too large for a lock file").arg(device, path);
    case TLockLook::Unreadable:
        return QStringLiteral("%1: the lock file %2 cannot be read: %3").arg(device, path, systemtext(look.err));
    case TLockLook::Read:
        break;
    }
    switch (lockverdict(look.facts)) {
    case TLockVerdict::Held: {
        // A flock may be another opening's look of a moment: a running pid is named first.
        const bool pidholds = look.facts.running && !look.facts.anotherprogram;
        if (look.facts.flocked && !pidholds)
            return QStringLiteral("%1: in use by another program, which holds the lock file %2 locked").arg(device, path);
        return QStringLiteral("%1: in use by another program (pid %2, lock file %3)").arg(device).arg(look.facts.pid).arg(path);
    }
    case TLockVerdict::HeldHere:
        return QStringLiteral("%1: already in use by this program (lock file %2)").arg(device, path);
    case TLockVerdict::Young:
        again = young = true;
        return QStringLiteral("%1: the lock file %2 names no program; such a lock is taken once it is %3 s old")
            .arg(device, path)
            .arg(unnamedlockseconds);
    case TLockVerdict::Stale:
        break;
    }
    return remove();
}

} // namespace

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
        bool young = false;
        int youngs = 0;
        QString why;
        for (int round = 0; again && round < 8; ++round) {
            why = judge(device, paths[i], i == 0, again, young);
            if (!why.isEmpty() && (!young || ++youngs > 4))
                return why;
            // A lock that names no program may be a program's that is making it, whose flock
            // and pid follow at once: unless this look took the flock before it. Looked at
            // again, over 0.3 s at most, it tells.
            if (young)
                ::usleep(useconds_t(10000) << youngs);
        }
        if (!why.isEmpty())
            return why;
    }
    return {};
}

} // namespace jy
