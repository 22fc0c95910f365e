// Whole-file saves and reads of regular files.

#include "readfile.h"
#include "savefile.h"

#include "filesizelimit.h"
#include "ordinaryuser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SaveFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    static void put(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray get(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
};

// The limit leaves the signal of an oversized write as the program has it: ending the
// process there would lose whatever the user had not saved.
TEST_F(SaveFileTest, SaveBeyondTheFileSizeLimitFailsLikeAFullDisk)
{
    const QByteArray old(300, 'o');
    put(path("keys.bin"), old);
    jy::TSaveResult r;
    {
        TFileSizeLimit limit(100, false);
        ASSERT_TRUE(limit.ok);
        // The save runs while the 100-byte limit is in force; the result is kept for the checks
        // made after the limit's scope ends.
        r = jy::savewhole(path("keys.bin"), QByteArray(484, 'n'));
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, EFBIG);
    EXPECT_EQ(get(path("keys.bin")), old);
    // Only the original name is left, so nothing the failed save wrote along the way stays in the
    // folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keys.bin"});
    // Once the limit's scope is over, the same 484-byte save succeeds, so the earlier failure came
    // from the limit alone.
    EXPECT_TRUE(jy::savewhole(path("keys.bin"), QByteArray(484, 'n')));
    EXPECT_EQ(get(path("keys.bin")), QByteArray(484, 'n'));
}

TEST_F(SaveFileTest, AnyWriteOfTheProgramBeyondTheLimitFailsInsteadOfEndingIt)
{
    // Writers that do not go through savewhole (a test file written in place) too.
    const int fd = ::open(QFile::encodeName(path("test.bin")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ssize_t n = 0;
    int err = 0;
    {
        TFileSizeLimit limit(10, false);
        ASSERT_TRUE(limit.ok);
        const QByteArray data(64, 'x');
        // These 10 bytes bring the file exactly to the 10-byte limit, so the next write is the
        // first to pass it.
        ASSERT_EQ(::write(fd, data.constData(), 10), 10);
        // errno is cleared so that err holds what this write alone set.
        errno = 0;
        n = ::write(fd, data.constData(), 10);
        err = errno;
    }
    ::close(fd);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(err, EFBIG);
}

TEST_F(SaveFileTest, ReadsRegularFilesOnlyAndNeverWaits)
{
    put(path("plain"), "abcdef");
    ASSERT_EQ(::symlink("plain", QFile::encodeName(path("link")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("fifo", QFile::encodeName(path("fifolink")).constData()), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockname = QFile::encodeName(path("sock"));
    ASSERT_LT(std::size_t(sockname.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockname.constData(), std::size_t(sockname.size()));
    // bind makes a socket entry at the path, one more kind of file that is not regular.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

    struct Case {
        const char *name;
        qint64 max;
        jy::TReadResult::Status status;
        QByteArray bytes;
    };
    // "plain/below" uses a regular file as a folder and reads as Absent; a max of 100 on a 6-byte
    // file still gives all 6 bytes.
    const Case cases[] = {
        {"plain", -1, jy::TReadResult::Ok, "abcdef"},
        {"plain", 4, jy::TReadResult::Ok, "abcd"},
        {"plain", 100, jy::TReadResult::Ok, "abcdef"},
        {"link", -1, jy::TReadResult::Ok, "abcdef"},
        {"missing", -1, jy::TReadResult::Absent, {}},
        {"plain/below", -1, jy::TReadResult::Absent, {}},
        {"fifo", -1, jy::TReadResult::NotRegular, {}},
        {"fifolink", -1, jy::TReadResult::NotRegular, {}},
        {"sock", -1, jy::TReadResult::NotRegular, {}},
        {"folder", -1, jy::TReadResult::NotRegular, {}},
    };
    for (const Case &c : cases) {
        const jy::TReadResult r = jy::readregular(path(c.name), c.max);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.bytes, c.bytes) << c.name;
        if (c.status == jy::TReadResult::NotRegular) {
            EXPECT_EQ(r.reason, "not a regular file") << c.name;
        }
        // existsnotregular must agree with the read: true only where the read said NotRegular,
        // false for missing paths and regular files.
        EXPECT_EQ(jy::existsnotregular(path(c.name)), c.status == jy::TReadResult::NotRegular) << c.name;
    }
    ::close(sock);
}

TEST_F(SaveFileTest, AFileWithoutReadRightGivesTheSystemsReason)
{
    put(path("secret"), "abc");
    ASSERT_TRUE(ordinaryuser::give(dir.path()));
    ASSERT_TRUE(ordinaryuser::give(path("secret")));
    // Only the owner's write right is left, so the ordinary user's read is refused with EACCES.
    ASSERT_TRUE(QFile::setPermissions(path("secret"), QFileDevice::WriteOwner));
    const std::optional<QByteArray> seen = ordinaryuser::run(dir.path(), [this] {
        const jy::TReadResult r = jy::readregular(path("secret"));
        // Status, errno and reason are joined into one byte string so they can come back out of
        // run.
        return QByteArray::number(int(r.status)) + ' ' + QByteArray::number(r.err) + ' ' + r.reason.toUtf8();
    });
    // An empty result means run found no ordinary user who can reach the folder.
    if (!seen)
        GTEST_SKIP() << "no ordinary user who can reach the test folder";
    EXPECT_EQ(*seen, QByteArray::number(int(jy::TReadResult::Failed)) + ' ' + QByteArray::number(EACCES)
                         + " Permission denied");
}

} // namespace
