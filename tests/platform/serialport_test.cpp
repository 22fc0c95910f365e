#include "messages.h"
#include "notalock.h"
#include "ordinaryuser.h"
#include "owndevice.h"
#include "portlock.h"
#include "portholder.h"
#include "readfile.h"
#include "ptydevice.h"
#include "serialport.h"
#include "testport.h"
#include "serialwatch.h"
#include "waitfor.h"

#include <QDir>
#include <QProcess>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <barrier>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Sets an environment variable for one test and restores it.
struct EnvGuard {
    QByteArray name, old;
    bool had;
    EnvGuard(const char *n, const QString &value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, value.toLocal8Bit());
    }
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

class EchoDevice : public TPtyDevice {
public:
    QByteArray got;
    bool echo = true;
protected:
    void received(const QByteArray &bytes) override
    {
        got += bytes;
        if (echo)
            send(bytes);
    }
};

} // namespace

TEST(PortMap, NumbersMapToDevices)
{
    qunsetenv("JY_COM1");
    qunsetenv("JY_COM33");
    qunsetenv("JY_COM65");
    const struct { int n; const char *dev; } cases[] = {
        {1, "/dev/ttyS0"},    {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"}, {96, "/dev/ttyACM31"}, {0, ""},            {97, ""}, {-3, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jy::ComPortDevice(c.n), QString::fromLatin1(c.dev)) << c.n;
        if (*c.dev) {
            EXPECT_EQ(jy::ComPortNumber(QString::fromLatin1(c.dev)), c.n) << c.dev;
        }
    }
    EXPECT_EQ(jy::ComPortNumber("/dev/ttyS32"), 0);
    EXPECT_EQ(jy::ComPortNumber("/dev/pts/3"), 0);
    restoreport1();
}

TEST(PortMap, OverrideWins)
{
    EnvGuard g("JY_COM33", "/dev/pts/77");
    EXPECT_EQ(jy::ComPortDevice(33), "/dev/pts/77");
    EXPECT_EQ(jy::ComPortNumber("/dev/pts/77"), 33);
    // The device that the number would have named no longer has it.
    EXPECT_EQ(jy::ComPortNumber("/dev/ttyUSB0"), 0);
    EXPECT_TRUE(jy::AvailableComPorts().contains("COM33"));
}

TEST(SerialPort, OpenFailureCarriesTheSystemReason)
{
    // A name of the test's own: the lock the opening makes meanwhile is no other test's.
    QTemporaryDir own;
    const QString nothing = own.filePath("nonexistent/tty");
    ownlockof(nothing);
    EnvGuard g("JY_COM9", nothing);
    jy::TSerialPort port;
    EXPECT_FALSE(port.Open(9));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.LastError().startsWith(nothing + ": ")) << port.LastError().toStdString();
    EXPECT_GT(port.LastError().size(), (nothing + ": ").size());
    EXPECT_FALSE(QFileInfo::exists(jy::SerialLockFile(nothing)));

    EXPECT_FALSE(port.Open(0));
    EXPECT_FALSE(port.LastError().isEmpty());
    // Operations on a closed port do nothing and report a failed write.
    port.PurgeRead();
    port.PurgeWrite();
    const std::uint8_t b[2] = {1, 2};
    EXPECT_EQ(port.WriteBytes(b, 2), -1);
    std::uint8_t c = 0;
    EXPECT_FALSE(port.ReadByte(c));
    EXPECT_EQ(port.BytesWaiting(), 0);
}

TEST(SerialPort, ExchangesBytesOverPty)
{
    EchoDevice dev;
    ASSERT_TRUE(dev.isOpen());
    EnvGuard g("JY_COM7", dev.slavePath());
    jy::TSerialPort port;
    ASSERT_TRUE(port.Open(7)) << port.LastError().toStdString();
    EXPECT_TRUE(port.IsOpen());

    QByteArray got;
    int events = 0;
    port.OnRxChar = [&](int count) {
        ++events;
        EXPECT_GT(count, 0);
        for (int i = 0; i < count; ++i) {
            std::uint8_t b;
            if (!port.ReadByte(b))
                break;
            got.append(char(b));
        }
    };
    const std::uint8_t frame[4] = {0x01, 0xB8, 0x45, 0xFE};
    EXPECT_EQ(port.WriteBytes(frame, 4), 4);
    ASSERT_TRUE(waitFor([&] { return got.size() == 4; }, 5000));
    EXPECT_EQ(got, QByteArray("\x01\xB8\x45\xFE", 4));
    EXPECT_EQ(dev.got, got);
    EXPECT_GE(events, 1);

    // Purge drops bytes that wait unread.
    port.OnRxChar = nullptr;
    dev.sendRaw(QByteArray(10, 'x'));
    ASSERT_TRUE(waitFor([&] { return port.BytesWaiting() > 0; }, 5000));
    port.PurgeRead();
    EXPECT_EQ(port.BytesWaiting(), 0);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    // Reopening the same number works.
    EXPECT_TRUE(port.Open(7)) << port.LastError().toStdString();
}

TEST(SerialPort, UnplugClosesThePortWithoutSpinning)
{
    // Left idle, the hang-up shows only to the read notifier; a write meets it too.
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "written to after the unplug" : "idle");
        EchoDevice dev;
        EnvGuard g("JY_COM8", dev.slavePath());
        jy::TSerialPort port;
        ASSERT_TRUE(port.Open(8));
        int lost = 0;
        QString reason;
        port.OnLost = [&](const QString &why) {
            ++lost;
            reason = why;
            EXPECT_FALSE(port.IsOpen());
        };
        int rx = 0;
        port.OnRxChar = [&](int) { ++rx; };
        TSerialWatch qt(port);
        ASSERT_TRUE(qt.watching);
        dev.unplug();
        const std::uint8_t b[1] = {0x55};
        if (write)
            port.WriteBytes(b, 1);
        ASSERT_TRUE(waitFor([&] { return !port.IsOpen(); })) << qt.errors << " errors, the port still open";
        EXPECT_EQ(lost, 1);
        EXPECT_FALSE(reason.isEmpty());
        // Nothing more comes once the port is closed: no error, no read, no spin.
        EXPECT_LE(qt.errors, 3);
        EXPECT_TRUE(qt.quiet(200)) << qt.errors;
        EXPECT_EQ(qt.reads, 0);
        EXPECT_EQ(rx, 0);
        EXPECT_EQ(lost, 1);
        EXPECT_EQ(port.WriteBytes(b, 1), -1);

        // Plugged in again, the port opens again.
        dev.replug();
        ASSERT_TRUE(dev.isOpen());
        EnvGuard again("JY_COM8", dev.slavePath());
        ASSERT_TRUE(port.Open(8)) << port.LastError().toStdString();
        EXPECT_EQ(port.WriteBytes(b, 1), 1);
        EXPECT_TRUE(waitFor([&] { return dev.got == QByteArray(1, 0x55); }));
    }
}

namespace {

// How many of this process's descriptors are open on the device.
int opensof(const QString &device)
{
    int n = 0;
    for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        n += fd.symLinkTarget() == device;
    return n;
}

} // namespace

// Another program's lock in each form programs write it, that program running or gone, the
// lock fresh or a minute old. A running program's lock refuses the port, whatever follows
// its pid and whatever its age, and is left byte for byte; a stale one is taken at once. A
// lock that names no program is taken once it is half a minute old, as Qt takes it.
TEST(SerialPort, APortLockIsJudgedByWhoseItIs)
{
    EchoDevice dev;
    EnvGuard g("JY_COM7", dev.slavePath());
    const QString lock = TPortHolder::discoverLock(7);
    ASSERT_FALSE(lock.isEmpty());
    EXPECT_EQ(jy::SerialLockFile(dev.slavePath()), lock);
    ASSERT_FALSE(QFile::exists(lock)) << "the lock outlived the close";
    const int opens = opensof(dev.slavePath());

    for (const TPortHolder::Form form : TPortHolder::forms)
        for (const bool live : {true, false})
            for (const int age : form == TPortHolder::Empty ? std::vector<int>{0, 29, 31, 60, -3600} : std::vector<int>{0, 60}) {
                if (!TPortHolder::namesprogram(form) && !live)
                    continue;
                SCOPED_TRACE(QStringLiteral("%1, %2, %3 s old").arg(TPortHolder::name(form), live ? "running" : "gone").arg(age).toStdString());
                TPortHolder holder(lock, form, age);
                ASSERT_TRUE(holder.made);
                if (!live)
                    holder.die();
                const bool refused = TPortHolder::namesprogram(form) ? live && form != TPortHolder::QtOther
                                                                     : form == TPortHolder::Empty && std::abs(age) <= 30;
                jy::TSerialPort port;
                const bool opened = port.Open(7);
                const QString why = port.LastError();
                EXPECT_EQ(opened, !refused) << why.toStdString();
                if (opened != !refused) {
                    port.Close();
                    continue;
                }
                if (refused) {
                    EXPECT_FALSE(port.IsOpen());
                    EXPECT_EQ(opensof(dev.slavePath()), opens);
                    EXPECT_TRUE(why.startsWith(dev.slavePath() + ": ") && why.contains(lock)) << why.toStdString();
                    EXPECT_TRUE(why.contains(holder.refusal())) << why.toStdString();
                    EXPECT_TRUE(holder.untouched());
                } else {
                    // The lock is this program's now, and goes with the close.
                    EXPECT_EQ(jy::readregular(lock, 64).bytes.split('\n').value(0), QByteArray::number(qint64(getpid())));
                    port.Close();
                    EXPECT_FALSE(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink());
                }
            }

    // Opened through a link, the device is still held under its own name, by its pid or by
    // the flock of a program whose pid is not this machine's to see.
    for (const TPortHolder::Form form : {TPortHolder::Uucp, TPortHolder::QtHeld}) {
        SCOPED_TRACE(TPortHolder::name(form));
        QTemporaryDir links;
        const QString link = links.filePath("ttyJY");
        ASSERT_TRUE(QFile::link(dev.slavePath(), link));
        EnvGuard vialink("JY_COM7", link);
        TPortHolder holder(lock, form);
        ASSERT_TRUE(holder.made);
        jy::TSerialPort port;
        EXPECT_FALSE(port.Open(7));
        EXPECT_TRUE(port.LastError().contains(holder.refusal())) << port.LastError().toStdString();
        EXPECT_TRUE(holder.untouched());
        EXPECT_FALSE(QFile::exists(jy::SerialLockFile(link)));
    }

    // A lock naming this very program: one written since it started is its own, and says
    // so; an older one was left by a program that had this pid before, and is taken.
    const QByteArray pid = QByteArray::number(qint64(getpid()));
    for (const QByteArray &own : {pid.rightJustified(10, ' ') + '\n', pid + '\n' + QCoreApplication::applicationName().toUtf8()
                                                                         + '\n' + QSysInfo::machineHostName().toUtf8() + '\n'})
        for (const bool before : {false, true}) {
            SCOPED_TRACE(own.toStdString() + (before ? ", from before this program started" : ", written now"));
            planted(lock);
            QFile file(lock);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(own);
            file.close();
            if (before) {
                const timespec then[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), then, 0), 0);
            }
            jy::TSerialPort port;
            EXPECT_EQ(port.Open(7), before) << port.LastError().toStdString();
            if (!before) {
                EXPECT_EQ(port.LastError(), QStringLiteral("%1: already in use by this program (lock file %2)").arg(dev.slavePath(), lock));
            }
            jy::TSerialPort again;
            EXPECT_FALSE(again.Open(7));
            EXPECT_EQ(again.LastError(), QStringLiteral("%1: already in use by this program (lock file %2)").arg(dev.slavePath(), lock));
            port.Close();
            QFile::remove(lock);
            unplanted(lock);
        }

    // What holds no lock is neither waited in nor read whole, nor replaced.
    for (const char *kind : TNotALock::kinds) {
        SCOPED_TRACE(kind);
        TNotALock notalock(lock, kind);
        ASSERT_TRUE(notalock.made);
        jy::TSerialPort port;
        EXPECT_FALSE(port.Open(7));
        EXPECT_TRUE(port.LastError().contains(lock)) << port.LastError().toStdString();
        notalock.expectUntouched();
    }
}

namespace {

// Counts the opens of a file as inotify sees them, whoever opens it.
class TOpenWatch {
public:
    explicit TOpenWatch(const QString &path)
    {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ok = fd >= 0 && ::inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    ~TOpenWatch()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int opens() const
    {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
                n += (reinterpret_cast<inotify_event *>(p)->mask & IN_OPEN) != 0;
        return n;
    }
    bool ok = false;

private:
    int fd = -1;
};

} // namespace

// A link under a lock's name (any local user can plant one in the shared lock folder) is
// looked at, never followed into an open: an open of a serial device raises its modem lines,
// which resets many boards. Here the link names a pty of the test's own.
TEST(SerialPort, ALinkUnderALockNameOpensNothing)
{
    EchoDevice dev;
    TOwnDevice target;
    ASSERT_FALSE(target.path.isEmpty());
    EnvGuard g("JY_COM7", dev.slavePath());
    const QString lock = jy::SerialLockFile(dev.slavePath());
    ASSERT_FALSE(lock.isEmpty());
    planted(lock);
    ASSERT_TRUE(QFile::link(target.path, lock));
    const TOpenWatch watch(target.path);
    ASSERT_TRUE(watch.ok);
    jy::TSerialPort port;
    EXPECT_FALSE(port.Open(7));
    EXPECT_EQ(port.LastError(), QStringLiteral("%1: %2 is not a regular file").arg(dev.slavePath(), lock));
    EXPECT_EQ(watch.opens(), 0);
    EXPECT_EQ(QFileInfo(lock).symLinkTarget(), target.path);
    QFile::remove(lock);
    unplanted(lock);
}

// What the lock's name cannot be is said as it is: a device whose lock name is longer than
// a file name may be.
TEST(SerialPort, ALockNameTooLongIsSaidSo)
{
    EchoDevice dev;
    QTemporaryDir deep;
    QString folder = deep.path();
    for (int i = 0; i < 5; ++i)
        folder += '/' + QString(60, QChar('a' + i));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString link = folder + "/ttyJY";
    ASSERT_TRUE(QFile::link(dev.slavePath(), link));
    EnvGuard g("JY_COM7", link);
    jy::TSerialPort port;
    EXPECT_FALSE(port.Open(7));
    EXPECT_EQ(port.LastError(), QStringLiteral("%1: the lock file %2 cannot be used: %3")
                                    .arg(link, jy::SerialLockFile(link), QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))));
}

// Two openings of a port behind one barrier, the port free or its lock a dead program's or a
// link to nothing, which both find stale: one opens it, the other is told the port is in
// use, never that its lock names no program (the winner's new lock, not yet written, is
// flock'ed already), and the winner's lock is still flock'ed once both have tried. Over a
// running terminal program's lock, which holds no flock, both are refused naming that
// program's pid, though each may meet the other's look holding the file's flock for a moment.
TEST(SerialPort, TheLoserOfTwoOpeningsAtOnceIsToldThePortIsInUse)
{
    EchoDevice dev;
    EnvGuard g("JY_COM7", dev.slavePath());
    // The winner's lock, caught before its pid is written, names no one: only its flock says
    // that a program holds it.
    const QString lock = jy::SerialLockFile(dev.slavePath());
    const QStringList busy{QStringLiteral("%1: already in use by this program (lock file %2)").arg(dev.slavePath(), lock),
                           QStringLiteral("%1: in use by another program, which holds the lock file %2 locked").arg(dev.slavePath(), lock)};
    const QByteArray dead = QByteArray::number(endedpid()).rightJustified(10, ' ') + '\n';
    enum Lock { Free, Dead, Dangling, Running };
    for (const Lock before : {Free, Dead, Dangling, Running}) {
        SCOPED_TRACE(before == Free       ? "a free port"
                     : before == Dead     ? "a dead program's lock"
                     : before == Dangling ? "a link to nothing"
                                          : "a running program's lock");
        int wrong = 0;
        QString first;
        // A refusal is cheap: many more rounds where both are refused.
        const int rounds = before == Running ? 2000 : 200;
        std::unique_ptr<TPortHolder> holder;
        if (before == Running) {
            holder = std::make_unique<TPortHolder>(lock, TPortHolder::Uucp, 60);
            ASSERT_TRUE(holder->made);
        }
        for (int round = 0; round < rounds; ++round) {
            if (before == Dead) {
                planted(lock);
                QFile file(lock);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(dead);
            } else if (before == Dangling) {
                planted(lock);
                ASSERT_EQ(::symlink("nowhere", QFile::encodeName(lock).constData()), 0);
            }
            std::barrier start(2);
            bool opened[2] = {};
            bool flocked[2] = {};
            QString why[2];
            std::unique_ptr<QThread> threads[2];
            std::barrier done(2);
            for (int i = 0; i < 2; ++i) {
                threads[i].reset(QThread::create([&, i] {
                    jy::TSerialPort port;
                    start.arrive_and_wait();
                    opened[i] = port.Open(7);
                    why[i] = port.LastError();
                    done.arrive_and_wait();   // both tried before either lets go
                    if (opened[i]) {
                        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                        flocked[i] = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                        if (fd >= 0)
                            ::close(fd);
                    }
                    port.Close();
                }));
                threads[i]->start();
            }
            for (auto &t : threads)
                t->wait();
            bool right = false;
            if (before == Running) {
                const QString named = QStringLiteral("%1: in use by another program (pid %2, lock file %3)").arg(dev.slavePath()).arg(holder->pid).arg(lock);
                right = !opened[0] && !opened[1] && why[0] == named && why[1] == named && holder->untouched();
            } else {
                const int winner = opened[0] ? 0 : 1;
                right = opened[0] != opened[1] && busy.contains(why[1 - winner]) && flocked[winner];
            }
            if (!right && wrong++ == 0)
                first = QStringLiteral("round %1: \"%2\" and \"%3\"%4")
                            .arg(round)
                            .arg(why[0], why[1], flocked[0] || flocked[1] || before == Running ? "" : ", the winner's lock not flock'ed");
            if (before == Dead || before == Dangling) {
                QFile::remove(lock);
                unplanted(lock);
            }
        }
        EXPECT_EQ(wrong, 0) << "of " << rounds << " rounds; the first: " << first.toStdString();
    }
}

// A lock name renamed under the looks, again and again, between a lock and a link to a pty of
// the test's own, as any local user may do in the shared lock folder: no look ever opens the
// pty, neither the look itself nor an opening's clearing of the port's lock.
TEST(SerialPort, ALockNameSwappedUnderTheLookOpensNothing)
{
    EchoDevice dev;
    TOwnDevice target;
    ASSERT_FALSE(target.path.isEmpty());
    // A running program's lock, which no clearing removes: the swaps go on to the end.
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());
    const QByteArray held = QByteArray::number(holder.processId()).rightJustified(10, ' ') + '\n';
    QTemporaryDir own;
    const struct {
        const char *name;
        QString lock;
        int looks;
        std::function<void(const QString &)> look;
    } cases[] = {
        {"the look", own.filePath("LCK..ttyS0"), 100000, [](const QString &lock) { (void)jy::looklock(lock); }},
        {"the port's clearing", jy::SerialLockFile(dev.slavePath()), 4000, [&](const QString &) { (void)jy::clearportlock(dev.slavePath()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two names swapped by one call each time: the lock's name is a stale lock and a link
        // to the pty by turns, as fast as the system can swap them.
        const QString other = c.lock + ".swap";
        for (const QString &p : {c.lock, other})
            planted(p);
        QFile file(c.lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(held);
        file.close();
        ASSERT_TRUE(QFile::link(target.path, other));
        const TOpenWatch watch(target.path);
        ASSERT_TRUE(watch.ok);
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::barrier start(2);
        std::unique_ptr<QThread> swapper(QThread::create([&] {
            const QByteArray a = QFile::encodeName(c.lock), b = QFile::encodeName(other);
            start.arrive_and_wait();
            while (!stop)
                if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                    ++swaps;
        }));
        swapper->start();
        start.arrive_and_wait();
        for (int i = 0; i < c.looks; ++i)
            c.look(c.lock);
        stop = true;
        swapper->wait();
        EXPECT_GT(swaps, 0);
        EXPECT_EQ(watch.opens(), 0) << "of " << c.looks << " looks";
        for (const QString &p : {c.lock, other}) {
            QFile::remove(p);
            unplanted(p);
        }
    }
}

// A desktop user meets root's stale lock in the shared lock folder, whose sticky bit lets
// only its owner remove it: the port is refused, saying so, and the lock is left.
TEST(SerialPort, RootsStaleLockMetByADesktopUserIsSaidToStay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "root's lock needs root to make";
    TOwnDevice dev;
    ASSERT_FALSE(dev.path.isEmpty());
    const QString lock = jy::SerialLockFile(dev.path);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(lock).path()).constData(), &folder), 0);
    if (!(folder.st_mode & S_ISVTX))
        GTEST_SKIP() << "the lock folder has no sticky bit here";
    const QByteArray stale = QByteArray::number(endedpid()).rightJustified(10, ' ') + '\n';
    planted(lock);
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stale);
    file.close();
    const std::optional<QByteArray> why =
        ordinaryuser::run(QFileInfo(lock).path(), [&] { return jy::clearportlock(dev.path).toUtf8(); });
    QFile::remove(lock);
    unplanted(lock);
    if (!why)
        GTEST_SKIP() << "no ordinary user to run as here";
    EXPECT_EQ(*why, QStringLiteral("%1: the stale lock file %2 cannot be removed: %3")
                        .arg(dev.path, lock, QString::fromLocal8Bit(std::strerror(EPERM)))
                        .toUtf8());
}

// A desktop user's own stale lock in Qt's form, an hour old, whose pid now runs a process of
// root's: another program than the lock names is a reused pid, and the lock is taken; the
// program the lock names still holds the port.
TEST(SerialPort, AReusedPidOfAnotherUsersProcessFreesTheLock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process needs root to start";
    TOwnDevice dev;
    ASSERT_FALSE(dev.path.isEmpty());
    const QString lock = jy::SerialLockFile(dev.path);
    QProcess sleep;
    sleep.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleep.waitForStarted());
    const QByteArray host = '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    const struct {
        const char *name;
        QByteArray program;
        bool taken;
    } cases[] = {
        {"another program", "someprog", true},
        {"the program the lock names", "sleep", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray written = QByteArray::number(sleep.processId()) + '\n' + c.program + host;
        planted(lock);
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(written);
        file.close();
        const timespec then[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), then, 0), 0);
        ASSERT_TRUE(ordinaryuser::give(lock));
        const std::optional<QByteArray> why =
            ordinaryuser::run(QFileInfo(lock).path(), [&] { return jy::clearportlock(dev.path).toUtf8(); });
        const jy::TReadResult after = jy::readregular(lock);
        QFile::remove(lock);
        unplanted(lock);
        if (!why)
            GTEST_SKIP() << "no ordinary user to run as here";
        if (c.taken) {
            EXPECT_EQ(why->toStdString(), "");
            EXPECT_EQ(after.status, jy::TFileStatus::Absent);
        } else {
            EXPECT_EQ(why->toStdString(), QStringLiteral("%1: in use by another program (pid %2, lock file %3)").arg(dev.path).arg(sleep.processId()).arg(lock).toStdString());
            EXPECT_EQ(after.bytes.toStdString(), written.toStdString());
        }
    }
    sleep.kill();
    sleep.waitForFinished();
}

TEST(Messages, HookAnswersInPlaceOfTheBox)
{
    QString text, caption, detail;
    int buttons = -1;
    jy::MessageBoxHook() = [&](const QString &t, const QString &c, const QString &d, int b) {
        text = t;
        caption = c;
        detail = d;
        buttons = b;
        return jy::IDNO;
    };
    QCoreApplication::setApplicationName("tessel");
    EXPECT_EQ(jy::MessageBox("Save?", "Q", "why", jy::MB_YESNO), jy::IDNO);
    EXPECT_EQ(text, "Save?");
    EXPECT_EQ(caption, "Q");
    EXPECT_EQ(detail, "why");
    EXPECT_EQ(buttons, jy::MB_YESNO);
    jy::ShowMessage("Com Port Invalid", "denied");
    EXPECT_EQ(caption, QApplication::applicationDisplayName());
    EXPECT_EQ(detail, "denied");
    EXPECT_EQ(buttons, jy::MB_OK);
    jy::MessageBoxHook() = nullptr;
}
