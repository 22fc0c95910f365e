// The care of the machine's lock folders that the tests' ptys need, where test runs share the
// machine: what a killed test left under a new pty's lock name is cleared, a running
// program's lock there is left; a pty's number goes to no new pty while a program of the
// test still holds a lock on it; and a killed test's own locks are removed by its keeper,
// Qt's empty one among them, while others' stay.

#include "lockfolder.h"
#include "owndevice.h"
#include "portholder.h"
#include "portlock.h"
#include "ptydevice.h"
#include "serialport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>

namespace {

bool there(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

// Under a new pty's lock name: a lock that a running process holds stays byte for byte
// (another test's program may still be letting go of a pty of that number); what a killed
// test left goes, with the neighbours of a lock.
TEST(LockFolder, ClearingANewPtysLockNameLeavesOnlyWhatARunningProgramHolds)
{
    enum Plant { Holder, Fifo, Folder };
    struct Case {
        const char *what;
        Plant plant;
        TPortHolder::Form form;
        int age;
        bool ended;   // the holder ends first, its lock left
        bool stays;
    };
    const Case cases[] = {
        {"a running program's, UUCP form", Holder, TPortHolder::Uucp, 0, false, true},
        {"a running program's, UUCP form, an hour old", Holder, TPortHolder::Uucp, 3600, false, true},
        {"a running program's, with its name and user", Holder, TPortHolder::Terminal, 0, false, true},
        {"a running program's, Qt's form", Holder, TPortHolder::QtSame, 0, false, true},
        {"flock'ed, naming a pid that has ended", Holder, TPortHolder::QtHeld, 0, false, true},
        {"an ended program's", Holder, TPortHolder::Uucp, 0, true, false},
        {"Qt's form, its pid another program's now", Holder, TPortHolder::QtOther, 0, false, false},
        {"naming no program, new", Holder, TPortHolder::Empty, 0, false, false},
        {"naming no program, an hour old", Holder, TPortHolder::Empty, 3600, false, false},
        {"a link to nothing", Holder, TPortHolder::Dangling, 0, false, false},
        {"a FIFO", Fifo, TPortHolder::Uucp, 0, false, false},
        {"an empty folder", Folder, TPortHolder::Uucp, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TOwnDevice dev;
        ASSERT_FALSE(dev.path.isEmpty());
        const QString lock = jy::SerialLockFile(dev.path);
        ASSERT_FALSE(lock.isEmpty());
        ASSERT_FALSE(there(lock));
        const QString fifo = lock + QStringLiteral("-fifo"), rmlock = lock + QStringLiteral(".rmlock");
        for (const QString &p : {fifo, rmlock, lock})
            planted(p);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ASSERT_TRUE(QFile(rmlock).open(QIODevice::WriteOnly));

        std::unique_ptr<TPortHolder> holder;
        if (c.plant == Holder) {
            holder = std::make_unique<TPortHolder>(lock, c.form, c.age);
            ASSERT_TRUE(holder->made);
            if (c.ended)
                holder->die();
        } else if (c.plant == Fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        } else {
            ASSERT_EQ(::mkdir(QFile::encodeName(lock).constData(), 0700), 0);
        }

        clearlocksof(dev.path);
        if (c.stays) {
            EXPECT_TRUE(holder->untouched());
        } else {
            EXPECT_FALSE(there(lock));
        }
        EXPECT_FALSE(there(fifo));
        EXPECT_FALSE(there(rmlock));

        holder.reset();
        for (const QString &p : {fifo, rmlock, lock}) {
            if (::unlink(QFile::encodeName(p).constData()) != 0)
                ::rmdir(QFile::encodeName(p).constData());
            unplanted(p);
        }
    }
}

class TQuietDevice : public TPtyDevice {
protected:
    void received(const QByteArray &) override {}
};

int ptynumber(int master)
{
    unsigned n = 0;
    return ::ioctl(master, TIOCGPTN, &n) == 0 ? int(n) : -1;
}

// Whether a descriptor of this process is the character device `rdev`.
bool holds(dev_t rdev)
{
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool found = false;
    while (const dirent *e = ::readdir(fds)) {
        struct stat st {};
        if (e->d_name[0] != '.' && ::fstatat(::dirfd(fds), e->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == rdev)
            found = true;
    }
    ::closedir(fds);
    return found;
}

// A program of the test holds its port on a pty whose fixture has gone (a simulated device
// unplugged and destroyed, or a device of the test's own); closing, the port lets its
// descriptor go before it removes its lock by name. Another thread makes ptys all the while:
// none gets the old number while the port is open or its lock there (it would be another
// test's pty, whose new lock that removal takes). Once the lock is gone and a pty is made,
// nothing of the old pty is kept.
TEST(LockFolder, APtysNumberGoesToNoNewPtyWhileItsProgramHoldsTheLock)
{
    struct Case {
        const char *what;
        bool simulated;   // else a device of the test's own
    };
    const Case cases[] = {{"a simulated device, unplugged", true}, {"a device of the test's own", false}};
    constexpr int rounds = 150;   // of each case
    const QByteArray before = qgetenv("JY_COM41");
    std::barrier sync(2);
    std::atomic<bool> closed{false};
    int number = -1;   // the round's pty; -1 when the round could not be set up
    QString lock;
    int whileopen[std::size(cases)] = {}, whilelocked[std::size(cases)] = {};
    const qint64 self = ::getpid();

    std::thread other([&] {
        for (int r = 0; r < int(std::size(cases)) * rounds; ++r) {
            sync.arrive_and_wait();   // the port is open on a pty whose fixture is gone
            const int n = number;
            std::vector<int> held;
            const auto take = [&] {
                const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
                const int got = m < 0 ? -1 : ptynumber(m);
                // Each free number below it is kept taken: it is the next one handed out once free.
                if (got >= 0 && got < n)
                    held.push_back(m);
                else if (m >= 0)
                    ::close(m);
                return got;
            };
            if (n >= 0)
                for (int i = 0; i < 1024; ++i) {
                    const int got = take();
                    if (got == n)
                        ++whileopen[r / rounds];
                    if (got < 0 || got >= n)
                        break;
                }
            sync.arrive_and_wait();   // the port closes now
            while (n >= 0 && !closed)
                if (take() == n) {
                    const jy::TLockLook look = jy::looklock(lock);
                    whilelocked[r / rounds] += look.kind == jy::TLockLook::Read && look.facts.pid == self;
                }
            for (const int m : held)
                ::close(m);
            sync.arrive_and_wait();
        }
    });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int r = 0; r < rounds; ++r) {
            std::unique_ptr<TQuietDevice> sim;
            std::unique_ptr<TOwnDevice> own;
            if (c.simulated)
                sim = std::make_unique<TQuietDevice>();
            else
                own = std::make_unique<TOwnDevice>();
            const QString slave = sim ? sim->slavePath() : own->path;
            qputenv("JY_COM41", slave.toLocal8Bit());
            jy::TSerialPort port;
            struct stat st {};
            const bool open = !slave.isEmpty() && port.Open(41) && ::stat(QFile::encodeName(slave).constData(), &st) == 0;
            EXPECT_TRUE(open) << port.LastError().toStdString();
            number = open ? int(minor(st.st_rdev)) : -1;
            lock = jy::SerialLockFile(slave);
            if (sim)
                sim->unplug();
            sim.reset();
            own.reset();
            sync.arrive_and_wait();
            sync.arrive_and_wait();
            port.Close();
            closed = true;
            sync.arrive_and_wait();
            closed = false;
            closeretired();   // as the making of a pty does
            EXPECT_FALSE(open && holds(st.st_rdev)) << "round " << r;
        }
    }
    other.join();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(whileopen[i], 0) << "of " << rounds << " rounds";
        EXPECT_EQ(whilelocked[i], 0) << "of " << rounds << " rounds";
    }
    if (before.isNull())
        qunsetenv("JY_COM41");
    else
        qputenv("JY_COM41", before);
}

// A test killed with locks of its own about: its keeper removes the ones that name it and
// Qt's empty one, and leaves a running program's flock'ed one and one naming another program.
TEST(LockFolder, AKilledTestsKeeperRemovesItsOwnLocksOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    enum Make { Empty, NamingIt, FlockedHere, NamingAnother };
    struct Case {
        const char *what;
        Make make;
        bool gone;
    };
    const Case cases[] = {
        {"empty: Qt was stopped between making and writing it", Empty, true},
        {"naming the test, in Qt's form", NamingIt, true},
        {"empty and flock'ed by a program that runs", FlockedHere, false},
        {"naming another program that runs", NamingAnother, false},
    };
    const QByteArray another = QByteArray::number(qint64(::getpid())) + "\ntessel\nlocalhost\n";
    QStringList args;
    std::vector<int> flocks;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("LCK..row%1").arg(args.size() / 2));
        if (c.make == FlockedHere) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            flocks.push_back(fd);
        } else if (c.make == NamingAnother) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(another), another.size());
        }
        args << QString::fromLatin1(c.make == Empty ? "empty" : c.make == NamingIt ? "self" : "own") << path;
    }
    const QString last = dir.filePath(QStringLiteral("judged"));
    args << QStringLiteral("plant") << last;

    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(LOCKKEEPER_PROBE), args);
    ASSERT_TRUE(probe.waitForStarted(10000));
    QByteArray said;
    while (!said.contains('\n') && probe.waitForReadyRead(10000))
        said += probe.readAllStandardOutput();
    ASSERT_EQ(said, "ready\n");
    ::kill(pid_t(probe.processId()), SIGKILL);
    ASSERT_TRUE(probe.waitForFinished(10000));

    // The keeper judges in the order it was told, the planted file last.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (there(last) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(there(last)) << "the keeper did not judge within 10 s";
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString path = args[2 * i + 1];
        EXPECT_EQ(there(path), !cases[i].gone);
        if (cases[i].make == NamingAnother) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), another);
        }
    }
    for (const int fd : flocks)
        ::close(fd);
}

} // namespace
