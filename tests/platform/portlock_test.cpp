// Lock files: what their bytes name, the verdict on what a look found, and the programs'
// single-instance lock taken over a killed copy's lock, alone and by starts at one moment.

#include "instancelock.h"
#include "lockfolder.h"
#include "ordinaryuser.h"
#include "portlock.h"
#include "unwritable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Another program running, a `sleep`, for its pid.
struct TOtherProgram {
    QProcess process;
    TOtherProgram() { process.start(QStringLiteral("sleep"), {QStringLiteral("60")}); }
    ~TOtherProgram()
    {
        process.kill();
        process.waitForFinished();
    }
    qint64 pid() const { return process.processId(); }
};

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (const int c : list)
        b.append(char(c));
    return b;
}

TEST(LockOwner, WhatALocksBytesName)
{
    const QByteArray host = "\nhost\n";
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 pid;
        QByteArray program;
    } cases[] = {
        {"UUCP", "      2615\n", 2615, ""},
        {"terminal program", "      2615 termprog root\n", 2615, ""},
        {"bare pid", "2615", 2615, ""},
        {"Qt's form", "2615\ntessel" + host, 2615, "tessel"},
        {"Qt's form with its id lines", "2615\ntessel" + host + "0123abcd\nfeed-beef\n", 2615, "tessel"},
        {"Qt's form, CRLF", "2615\r\ntessel\r\nhost\r\n", 2615, "tessel"},
        {"Qt's form, a name with a blank", "2615\nmy tool" + host, 2615, "my tool"},
        {"a name without a host", "2615\ntermprog\n", 2615, ""},
        {"a name, the host line empty", "2615\ntermprog\n\n", 2615, ""},
        {"a blank for a name", "2615\n \n", 2615, ""},
        {"a blank for a name, a host after it", "2615\n " + host, 2615, ""},
        {"a name ending in a blank", "2615\nsleep " + host, 2615, ""},
        {"a name starting with a blank", "2615\n sleep" + host, 2615, ""},
        {"a control byte for a name", "2615\n\x01" + host, 2615, ""},
        {"a control byte in a name", "2615\nsl\x7f" "eep" + host, 2615, ""},
        {"a tab ending a name", "2615\nsleep\t" + host, 2615, ""},
        {"a host ending in a blank", "2615\ntessel\nhost \n", 2615, ""},
        {"a NUL for a name", QByteArray("      2615\n\0", 12), 2615, ""},
        {"UUCP padded with NULs", QByteArray("      2615\n") + QByteArray(4096, '\0'), 2615, ""},
        {"a pid not alone on its line", "      2615\ntessel" + host, 2615, ""},
        {"NULs end the pid", QByteArray("2615\0\0\0\n", 8), 2615, ""},
        {"CRLF", "      2615\r\n", 2615, ""},
        {"blanks and tabs", " \t 2615 \t\n", 2615, ""},
        {"10 digits", "2147483647\n", INT_MAX, ""},
        {"10 digits, leading zeros", "0000002615\n", 2615, ""},
        {"11 digits, leading zeros", "00000002615\n", 2615, ""},
        {"11 digits", "21474836470\n", qint64(INT_MAX) + 1, ""},
        {"over INT_MAX", "2147483648\n", qint64(INT_MAX) + 1, ""},
        {"2^32 + 1, 1 where it wraps", "4294967297\n", qint64(INT_MAX) + 1, ""},
        {"20 digits", "12345678901234567890\n", qint64(INT_MAX) + 1, ""},
        {"30 digits", "123456789012345678901234567890\n", qint64(INT_MAX) + 1, ""},
        {"30 digits in Qt's form", "123456789012345678901234567890\ntessel" + host, qint64(INT_MAX) + 1, "tessel"},
        {"a pid of 0", "         0\n", 0, ""},
        {"binary", bytes({0x37, 0x0a, 0x00, 0x00}), 2615, ""},
        {"binary, one NUL", bytes({0x31, 0x31, 0x31, 0x00}), 0x313131, ""},
        {"binary, negative", bytes({0x00, 0x00, 0x00, 0x80}), 0, ""},
        {"four digits are text", "2609", 2609, ""},
        {"text after the pid", "2615x\n", 0, ""},
        {"a sign", "-2615\n", 0, ""},
        {"empty", "", 0, ""},
        {"blanks", "   \n", 0, ""},
        {"words", "hello\n", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const jy::TLockOwner owner = jy::lockowner(c.bytes);
        EXPECT_EQ(owner.pid, c.pid);
        EXPECT_EQ(owner.name, c.program);
    }
}

TEST(LockVerdict, FactsDecide)
{
    using V = jy::TLockVerdict;
    const struct {
        const char *name;
        jy::TLockFacts facts;
        V verdict;
    } cases[] = {
        //  pid running another own flocked age
        {"running", {5, true, false, false, false, 0}, V::Held},
        {"running, an hour old", {5, true, false, false, false, 3600}, V::Held},
        {"dead", {5, false, false, false, false, 0}, V::Stale},
        {"the pid now another program's", {5, true, true, false, false, 0}, V::Stale},
        {"this process's", {5, true, false, true, false, 0}, V::HeldHere},
        {"this process's, flock'ed", {5, true, false, true, true, 0}, V::HeldHere},
        {"dead, flock'ed", {5, false, false, false, true, 3600}, V::Held},
        {"another program, flock'ed", {5, true, true, false, true, 0}, V::Held},
        {"no program, flock'ed, fresh", {0, false, false, false, true, 0}, V::Held},
        {"no program, flock'ed, an hour old", {0, false, false, false, true, 3600}, V::Held},
        {"no program, fresh", {0, false, false, false, false, 0}, V::Young},
        {"no program, 29 s", {0, false, false, false, false, 29}, V::Young},
        {"no program, 30 s", {0, false, false, false, false, 30}, V::Young},
        {"no program, 31 s", {0, false, false, false, false, 31}, V::Stale},
        {"no program, dated 10 s ahead", {0, false, false, false, false, -10}, V::Young},
        {"no program, dated an hour ahead", {0, false, false, false, false, -3600}, V::Stale},
        {"no program, dated at the start of time", {0, false, false, false, false, LLONG_MIN}, V::Stale},
        {"no program, dated at the end of time", {0, false, false, false, false, LLONG_MAX}, V::Stale},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jy::lockverdict(c.facts), c.verdict);
    }
}

void write(const QString &path, const QByteArray &content, int ageSeconds = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(content), content.size());
    f.close();
    const timespec then[2] = {{std::time(nullptr) - ageSeconds, 0}, {std::time(nullptr) - ageSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, 0), 0);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The lock a copy leaves when it is killed: Qt's form, naming a pid that has ended.
QByteArray killedcopy()
{
    return QByteArray::number(endedpid()) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n';
}

const char *taketext(jy::TLockTake t)
{
    switch (t) {
    case jy::TLockTake::Taken: return "Taken";
    case jy::TLockTake::Held: return "Held";
    case jy::TLockTake::NoLock: return "NoLock";
    }
    return "";
}

// Two starts behind one barrier, each in a thread of its own, over what lies under the
// lock's name: exactly one runs (by the lock, or by the stale one its folder keeps), the
// other sees it held. A start that ran beside one that took the lock would let two copies
// save over one file.
TEST(InstanceLock, TwoStartsAtOneMomentGiveOneCopy)
{
    const QByteArray killed = killedcopy();
    const struct {
        const char *name;
        bool rmlock;   // what a remover killed at its work left beside the lock
        bool keeps;    // the folder does not let the stale lock go
        bool link;     // a link to nothing in place of the lock
    } cases[] = {
        {"a killed copy's lock", false, false, false},
        {"and a fresh .rmlock beside it", true, false, false},
        {"in a folder that keeps it", false, true, false},
        {"a link to nothing", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("tessel");
        write(path, killed);
        std::unique_ptr<TUnwritable> keeps;
        if (c.keeps) {
            keeps = std::make_unique<TUnwritable>(dir.path());
            if (!keeps->ok) {
                ADD_FAILURE() << "no way to make a folder unwritable here";
                continue;
            }
        }
        const jy::TLockTake runs = c.keeps ? jy::TLockTake::NoLock : jy::TLockTake::Taken;
        int wrong = 0;
        QString first;
        for (int round = 0; round < 300; ++round) {
            if (c.link) {
                QFile::remove(path);
                ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path).constData()), 0);
            } else if (!c.keeps) {
                write(path, killed);
            }
            if (c.rmlock)
                write(path + ".rmlock", "");
            jy::TLockTake result[2];
            QLockFile lock0(path), lock1(path);
            jy::TKeptLock kept0, kept1;
            std::barrier start(2);
            QLockFile *locks[2] = {&lock0, &lock1};
            jy::TKeptLock *kepts[2] = {&kept0, &kept1};
            std::unique_ptr<QThread> threads[2];
            for (int i = 0; i < 2; ++i) {
                threads[i].reset(QThread::create([&, i] {
                    start.arrive_and_wait();
                    result[i] = jy::takelock(*locks[i], *kepts[i]);
                }));
                threads[i]->start();
            }
            for (auto &t : threads)
                t->wait();
            const int winner = result[0] == runs ? 0 : 1;
            // The winner's lock is still there: no removal of the other took it.
            const bool one = result[winner] == runs && result[1 - winner] == jy::TLockTake::Held
                             && kepts[winner]->holding() == c.keeps && !kepts[1 - winner]->holding()
                             && (c.keeps || read(path).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
            if (!one && wrong++ == 0)
                first = QStringLiteral("round %1: %2 and %3, the lock reading \"%4\"")
                            .arg(round)
                            .arg(taketext(result[0]), taketext(result[1]), QString::fromUtf8(read(path)));
            lock0.unlock();
            lock1.unlock();
            QFile::remove(path + ".rmlock");
        }
        EXPECT_EQ(wrong, 0) << "of 300 rounds; the first: " << first.toStdString();
        if (c.keeps) {
            EXPECT_EQ(read(path), killed);
        }
    }
}

// One start alone over what a killed copy left: the lock is taken. A running copy's lock,
// or one it holds flock'ed under a pid dead here (a copy in another pid namespace), is held.
TEST(InstanceLock, AStartJudgesTheLockItFinds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("download");
    TOtherProgram other;
    ASSERT_TRUE(other.process.waitForStarted());
    const QByteArray host = '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    const QByteArray app = QCoreApplication::applicationName().toUtf8();
    const struct {
        const char *name;
        QByteArray content;
        int age;
        bool flocked;
        jy::TLockTake take;
    } cases[] = {
        {"a killed copy's", killedcopy(), 0, false, jy::TLockTake::Taken},
        {"a killed copy's, a fresh .rmlock beside it", killedcopy(), 0, false, jy::TLockTake::Taken},
        {"its pid now another program's", QByteArray::number(other.pid()) + '\n' + app + host, 0, false,
         jy::TLockTake::Taken},
        {"a running copy's", QByteArray::number(other.pid()) + "\nsleep" + host, 0, false, jy::TLockTake::Held},
        {"a dead pid's, flock'ed", killedcopy(), 3600, true, jy::TLockTake::Held},
        {"names no program, fresh", "", 0, false, jy::TLockTake::Held},
        {"names no program, an hour old", "", 3600, false, jy::TLockTake::Taken},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(path, c.content, c.age);
        if (QByteArray(c.name).contains(".rmlock"))
            write(path + ".rmlock", "");
        int holder = -1;
        if (c.flocked) {
            holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        QLockFile lock(path);
        jy::TKeptLock kept;
        EXPECT_STREQ(taketext(jy::takelock(lock, kept)), taketext(c.take));
        EXPECT_FALSE(kept.holding());
        if (c.take == jy::TLockTake::Held)
            EXPECT_EQ(read(path), c.content);
        else
            EXPECT_TRUE(read(path).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
        lock.unlock();
        if (holder >= 0)
            ::close(holder);
        QFile::remove(path);
        QFile::remove(path + ".rmlock");
    }
}

// A folder that keeps a stale lock: the first start runs without a lock and holds the
// stale one flock'ed while it runs, so the next sees a copy running; once it has ended, the
// next start runs. A stale lock whose pid now runs another program is stale there too.
TEST(InstanceLock, AFolderThatKeepsAStaleLockStillLetsOneCopyRun)
{
    TOtherProgram other;
    ASSERT_TRUE(other.process.waitForStarted());
    const QByteArray reused = QByteArray::number(other.pid()) + '\n' + QCoreApplication::applicationName().toUtf8()
                              + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    for (const QByteArray &stale : {killedcopy(), reused}) {
        SCOPED_TRACE(stale.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath("tessel");
        write(path, stale);
        TUnwritable keeps(dir.path());
        if (!keeps.ok)
            GTEST_SKIP() << "no way to make a folder unwritable here";
        QLockFile first(path);
        jy::TKeptLock firstkept;
        EXPECT_STREQ(taketext(jy::takelock(first, firstkept)), "NoLock");
        EXPECT_TRUE(firstkept.holding());
        for (int start = 0; start < 2; ++start) {
            QLockFile next(path);
            jy::TKeptLock nextkept;
            EXPECT_STREQ(taketext(jy::takelock(next, nextkept)), "Held");
            EXPECT_FALSE(nextkept.holding());
        }
        firstkept.release();
        QLockFile after(path);
        jy::TKeptLock afterkept;
        EXPECT_STREQ(taketext(jy::takelock(after, afterkept)), "NoLock");
        EXPECT_TRUE(afterkept.holding());
        EXPECT_EQ(read(path), stale);
    }
}

// Another user's stale lock in the user's own runtime folder: Qt cannot open it for its
// removal, the user may still unlink it from the folder. So is another user's empty
// unreadable file an hour old. Run as an ordinary user, the stale lock being root's.
TEST(InstanceLock, AnotherUsersStaleLockInTheUsersOwnFolderIsRemoved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    const struct {
        const char *name;
        QByteArray content;
        QFileDevice::Permissions mode;
    } cases[] = {
        {"a killed copy's lock", killedcopy(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther},
        {"empty and unreadable", "", QFileDevice::Permissions()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString path = dir.filePath("tessel");
        write(path, c.content, 3600);
        ASSERT_TRUE(QFile::setPermissions(path, c.mode));
        ASSERT_TRUE(ordinaryuser::give(dir.path()));
        const std::optional<QByteArray> got = ordinaryuser::run(dir.path(), [&] {
            QLockFile lock(path);
            jy::TKeptLock kept;
            const QByteArray result = taketext(jy::takelock(lock, kept));
            return result + (read(path).startsWith(QByteArray::number(::getpid()) + '\n') ? " mine" : " not mine");
        });
        if (!got)
            GTEST_SKIP() << "no ordinary user to run as here";
        EXPECT_EQ(*got, "Taken mine");
    }
}

// A lock dated near either end of 64-bit time, as a tmpfs lock folder keeps any date: the
// age says simply old, and a lock that names no program is stale.
TEST(LockLook, ALockDatedAtEitherEndOfTimeIsOld)
{
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "no tmpfs folder here";
    QTemporaryDir dir(QStringLiteral("/dev/shm/lockage-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tessel");
    for (const time_t when : {time_t(LLONG_MIN + 1), time_t(LLONG_MAX)}) {
        SCOPED_TRACE(qint64(when));
        write(path, "");
        const timespec then[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, 0), 0);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        if (st.st_mtim.tv_sec != when)
            GTEST_SKIP() << "the folder keeps no such date";
        const jy::TLockLook look = jy::looklock(path);
        ASSERT_EQ(look.kind, jy::TLockLook::Read);
        EXPECT_GE(std::abs(look.facts.age), 86400);
        EXPECT_EQ(look.facts.age > 0, when < 0);
        EXPECT_EQ(jy::lockverdict(look.facts), jy::TLockVerdict::Stale);
    }
}

const char *verdicttext(jy::TLockVerdict v)
{
    switch (v) {
    case jy::TLockVerdict::Held: return "Held";
    case jy::TLockVerdict::HeldHere: return "HeldHere";
    case jy::TLockVerdict::Young: return "Young";
    case jy::TLockVerdict::Stale: return "Stale";
    }
    return "";
}

// A copy of `sleep` under a name of the test's own, started, its program file then replaced
// as an upgrade replaces it: the system shows its file name with " (deleted)" after it.
struct TUpgradedProgram {
    QTemporaryDir dir;
    QProcess process;
    explicit TUpgradedProgram(const QString &name)
    {
        const QString file = dir.filePath(name);
        if (!QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), file))
            return;
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        process.start(file, {QStringLiteral("60")});
        if (process.waitForStarted())
            QFile::remove(file);
    }
    ~TUpgradedProgram()
    {
        process.kill();
        process.waitForFinished();
    }
    qint64 pid() const { return process.state() == QProcess::Running ? process.processId() : 0; }
};

// A lock in Qt's form whose pid runs: the same program holds it, another program stands
// under a reused pid. As the lock's own user and as a user who may not read that process's
// program file (root's, here), a program file replaced while it runs included.
TEST(LockLook, ARunningPidIsJudgedByItsProgramWhoeverRunsIt)
{
    TOtherProgram sleep;
    ASSERT_TRUE(sleep.process.waitForStarted());
    TUpgradedProgram upgraded(QStringLiteral("tessel"));
    ASSERT_GT(upgraded.pid(), 0);
    TUpgradedProgram longname(QStringLiteral("atoolwithaverylongname"));
    ASSERT_GT(longname.pid(), 0);
    const QByteArray host = '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    const struct {
        const char *name;
        qint64 pid;
        QByteArray program;
        jy::TLockVerdict verdict;
    } cases[] = {
        {"the same program", sleep.pid(), "sleep", jy::TLockVerdict::Held},
        {"the same program by its path", sleep.pid(), "/usr/bin/sleep", jy::TLockVerdict::Held},
        {"another program", sleep.pid(), "someprog", jy::TLockVerdict::Stale},
        {"a name that begins alike", sleep.pid(), "sleeper", jy::TLockVerdict::Stale},
        {"replaced, the lock naming it plainly", upgraded.pid(), "tessel", jy::TLockVerdict::Held},
        {"replaced, the lock naming it so too", upgraded.pid(), "tessel (deleted)", jy::TLockVerdict::Held},
        {"replaced, another program", upgraded.pid(), "download", jy::TLockVerdict::Stale},
        {"a long name", longname.pid(), "atoolwithaverylongname", jy::TLockVerdict::Held},
        {"a long name, another program", longname.pid(), "someprog", jy::TLockVerdict::Stale},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(ordinaryuser::give(dir.path()));
    const QString path = dir.filePath("LCK..ttyS0");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(path, QByteArray::number(c.pid) + '\n' + c.program + host, 3600);
        const auto judged = [&] {
            const jy::TLockLook look = jy::looklock(path);
            return QByteArray(look.kind == jy::TLockLook::Read ? verdicttext(jy::lockverdict(look.facts)) : "unread");
        };
        EXPECT_EQ(judged().toStdString(), verdicttext(c.verdict)) << "as the test's user";
        if (::geteuid() != 0)
            continue;
        const std::optional<QByteArray> asuser = ordinaryuser::run(dir.path(), judged);
        if (!asuser)
            GTEST_SKIP() << "no ordinary user to run as here";
        EXPECT_EQ(asuser->toStdString(), verdicttext(c.verdict)) << "as an ordinary user";
    }
}

// A copy's lock in an ordinary user's runtime folder that keeps it (read-only), its pid now
// root's `sleep`, which that user may not look into.
class InstanceLockOverRootsProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's process needs root to start";
        ASSERT_TRUE(sleep.process.waitForStarted());
        ASSERT_TRUE(QDir().mkdir(folder));
        stale = QByteArray::number(sleep.pid()) + "\ntessel\n" + QSysInfo::machineHostName().toUtf8() + '\n';
        write(path, stale);
        ASSERT_TRUE(ordinaryuser::give(dir.path()) && ordinaryuser::give(folder) && ordinaryuser::give(path));
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    void TearDown() override
    {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    TOtherProgram sleep;
    QTemporaryDir dir;
    const QString folder = dir.filePath("runtime");
    const QString path = folder + "/tessel";
    QByteArray stale;
};

// A start as that user runs, holding the stale lock while it runs, as it does for a dead pid.
TEST_F(InstanceLockOverRootsProcess, AStartRunsAndKeepsTheNextOut)
{
    const std::optional<QByteArray> got = ordinaryuser::run(dir.path(), [&] {
        QLockFile first(path), next(path);
        jy::TKeptLock firstkept, nextkept;
        QByteArray result = taketext(jy::takelock(first, firstkept));
        result += firstkept.holding() ? " holding, then " : " not holding, then ";
        return result + taketext(jy::takelock(next, nextkept));
    });
    if (!got)
        GTEST_SKIP() << "no ordinary user to run as here";
    EXPECT_EQ(got->toStdString(), "NoLock holding, then Held");
    EXPECT_EQ(read(path).toStdString(), stale.toStdString());
}

// Two starts behind one barrier: exactly one runs, holding the stale lock, and the other sees
// it held.
TEST_F(InstanceLockOverRootsProcess, TwoStartsAtOneMomentGiveOneCopy)
{
    constexpr int rounds = 200;
    const std::optional<QByteArray> got = ordinaryuser::run(dir.path(), [&] {
        int wrong = 0;
        QByteArray first;
        for (int round = 0; round < rounds; ++round) {
            jy::TLockTake result[2];
            QLockFile lock0(path), lock1(path);
            QLockFile *locks[2] = {&lock0, &lock1};
            jy::TKeptLock kept[2];
            std::barrier start(2);
            std::thread threads[2];
            for (int i = 0; i < 2; ++i)
                threads[i] = std::thread([&, i] {
                    start.arrive_and_wait();
                    result[i] = jy::takelock(*locks[i], kept[i]);
                });
            for (auto &t : threads)
                t.join();
            const int winner = result[0] == jy::TLockTake::NoLock ? 0 : 1;
            const bool one = result[winner] == jy::TLockTake::NoLock && kept[winner].holding()
                             && result[1 - winner] == jy::TLockTake::Held && !kept[1 - winner].holding();
            if (!one && wrong++ == 0)
                first = QByteArray("round ") + QByteArray::number(round) + ": " + taketext(result[0]) + " and "
                        + taketext(result[1]);
        }
        return QByteArray::number(wrong) + " wrong" + (first.isEmpty() ? QByteArray() : "; the first: " + first);
    });
    if (!got)
        GTEST_SKIP() << "no ordinary user to run as here";
    EXPECT_EQ(got->toStdString(), "0 wrong") << "of " << rounds << " rounds";
    EXPECT_EQ(read(path).toStdString(), stale.toStdString());
}

// A link to nothing under a lock's name, removed by another opening, whose new lock then
// stands there: a removal of the link that was looked at leaves that new lock alone, though
// the folder hands a freed inode number straight to the next file.
TEST(LockRemoval, TheRemovalOfALinkLeavesTheLockMadeInItsPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("LCK..ttyS0");
    const QByteArray native = QFile::encodeName(path);
    const QByteArray winner = QByteArray::number(qint64(::getpid())) + "\ntessel\nhost\n";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(::symlink("nowhere", native.constData()), 0);
        const jy::TLockLook look = jy::looklock(path);
        ASSERT_EQ(look.kind, jy::TLockLook::Dangling);
        ASSERT_EQ(::unlink(native.constData()), 0);
        write(path, winner);
        EXPECT_EQ(jy::removestale(path, look), 0);
        EXPECT_EQ(read(path).toStdString(), winner.toStdString());
        QFile::remove(path);
    }
}

} // namespace
