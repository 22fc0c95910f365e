// The platform's regular-file reader: the size limit of whole reads and the open for
// piece-by-piece reads.

#include "readfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ReadFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A file of `size` bytes that starts with `head`; the rest is a hole, so 4 GiB cost nothing.
    static void sparse(const QString &file, const QByteArray &head, qint64 size)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(head), head.size());
        ASSERT_TRUE(f.resize(size));
    }
};

TEST_F(ReadFileTest, AWholeReadOfAFileOverTheLimitIsRefusedUnreadWithItsSize)
{
    const qint64 huge = qint64(4) << 30;
    const qint64 limit = jy::wholefilelimit;
    sparse(path("huge"), "[App]\nExe=tessel\n", huge);
    sparse(path("atlimit"), "a", limit);
    sparse(path("overlimit"), "b", limit + 1);
    struct Case {
        const char *name;
        qint64 max;
        qint64 limit;
        jy::TReadResult::Status status;
        qint64 bytes;   // bytes read
        qint64 size;    // size reported when refused
    };
    const Case cases[] = {
        {"huge", -1, limit, jy::TReadResult::TooLarge, 0, huge},
        {"overlimit", -1, limit, jy::TReadResult::TooLarge, 0, limit + 1},
        {"atlimit", -1, limit, jy::TReadResult::Ok, limit, 0},
        // A bounded read takes its part of any file.
        {"huge", 524, limit, jy::TReadResult::Ok, 524, 0},
        {"overlimit", 10, limit, jy::TReadResult::Ok, 10, 0},
        // A caller's own limit.
        {"atlimit", -1, 1000, jy::TReadResult::TooLarge, 0, limit},
        {"overlimit", -1, -1, jy::TReadResult::Ok, limit + 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " max " + std::to_string(c.max) + " limit " + std::to_string(c.limit));
        const jy::TReadResult r = jy::readregular(path(c.name), c.max, c.limit);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.bytes.size(), c.bytes);
        if (c.status == jy::TReadResult::TooLarge) {
            EXPECT_FALSE(r);
            EXPECT_EQ(r.size, c.size);
            EXPECT_EQ(r.reason, QStringLiteral("too large (%1 bytes, more than %2)").arg(c.size).arg(c.limit));
        }
    }
    EXPECT_EQ(jy::readregular(path("huge"), 17).bytes, "[App]\nExe=tessel\n");
    EXPECT_EQ(QFileInfo(path("huge")).size(), huge);   // only ever read
}

TEST_F(ReadFileTest, OpenGivesABlockingDescriptorOfARegularFileOnly)
{
    sparse(path("plain"), "abc", 3);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    struct Case {
        const char *name;
        jy::TReadResult::Status status;
    };
    const Case cases[] = {
        {"plain", jy::TReadResult::Ok},
        {"missing", jy::TReadResult::Absent},
        {"fifo", jy::TReadResult::NotRegular},   // refused at once, no writer needed
        {"folder", jy::TReadResult::NotRegular},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const jy::TOpenResult f = jy::openregular(path(c.name));
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(bool(f), c.status == jy::TReadResult::Ok);
        if (!f) {
            EXPECT_EQ(f.fd, -1);
            continue;
        }
        EXPECT_EQ(f.size, 3);
        EXPECT_EQ(::fcntl(f.fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(f.fd, F_GETFD) & FD_CLOEXEC, 0);
        char buf[8] = {};
        EXPECT_EQ(::read(f.fd, buf, sizeof buf), 3);
        EXPECT_STREQ(buf, "abc");
    }

    // The descriptor moves with the result and is closed once, by its last holder.
    int fd = -1;
    {
        jy::TOpenResult a = jy::openregular(path("plain"));
        ASSERT_TRUE(a);
        fd = a.fd;
        jy::TOpenResult b = std::move(a);
        EXPECT_EQ(a.fd, -1);
        EXPECT_EQ(b.fd, fd);
        jy::TOpenResult c;
        c = std::move(b);
        EXPECT_EQ(c.fd, fd);
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// A file longer than its size said at the open (one that grows while it is read; a file of
// the system's own, whose size reads 0) is refused once it passes the limit, and nothing of
// it is handed over as read; within the limit it comes whole.
TEST_F(ReadFileTest, AFileThatPassesTheLimitWhileItIsReadIsRefused)
{
    const char *maps = "/proc/self/maps";
    struct stat st {};
    ASSERT_EQ(::stat(maps, &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(st.st_size, 0);
    const qint64 limit = 64;
    const jy::TReadResult r = jy::readregular(QString::fromLatin1(maps), -1, limit);
    EXPECT_EQ(r.status, jy::TReadResult::TooLarge);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.bytes.isEmpty());
    EXPECT_GT(r.size, limit);

    const jy::TReadResult whole = jy::readregular(QString::fromLatin1(maps));
    EXPECT_TRUE(whole);
    EXPECT_GT(whole.bytes.size(), limit);
    EXPECT_TRUE(whole.bytes.endsWith('\n'));
}

} // namespace
