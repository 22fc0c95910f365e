// Programs that either program starts begin with the file-size signal at its default,
// while the program's own writes past the limit keep failing like a full disk; and none
// begins with a signal ignored or blocked that this program does not ignore or block, the
// C library's own (32, 33) among them.

#include "mapi.h"
#include "savefile.h"
#include "shellopen.h"

#include "fakeprogram.h"
#include "filesizelimit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A line of signal bits (SigIgn, SigBlk, ...) of a status in /proc; -1 when it is not there.
long long sigline(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toLongLong(nullptr, 16);
    }
    return -1;
}

QByteArray readall(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(StartedProgramsTest, StartWithTheFileSizeSignalAtItsDefault)
{
    jy::MapiHooks() = {};
    jy::MapiBackend() = {};
    jy::OpenDocumentHook() = nullptr;
    jy::StartProgramHook() = nullptr;
    QTemporaryDir dir;
    const QString keys = dir.filePath(QStringLiteral("keys.bin"));

    // The program's own save past the limit fails and the program goes on.
    {
        TFileSizeLimit limit(100, false);
        ASSERT_TRUE(limit.ok);
        const jy::TSaveResult r = jy::savewhole(keys, QByteArray(484, 'n'));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, EFBIG);
    }
    EXPECT_FALSE(QFile::exists(keys));

    TFakePath fake;
    const QString manual = dir.filePath(QStringLiteral("tessel.pdf"));
    QFile(manual).open(QIODevice::WriteOnly);
    struct Case {
        const char *what;
        QString program;
        std::function<bool()> start;
        bool own;   // started by our own starter, which sets every signal to its default
    };
    const std::vector<Case> cases = {
        {"the mail program", "xdg-email",
         [] {
             jy::MapiRecipDesc to;
             to.ulRecipClass = jy::MAPI_TO;
             to.lpszName = to.lpszAddress = "support@example.com";
             jy::MapiMessage m;
             m.nRecipCount = 1;
             m.lpRecips = &to;
             return jy::MAPISendMail(0, 0, &m, jy::MAPI_LOGON_UI | jy::MAPI_DIALOG, 0) == jy::SUCCESS_SUCCESS;
         },
         true},
        // Through QProcess, which hands on only what this program ignores itself.
        {"the viewer of a document", "xdg-open", [&] { return jy::OpenDocument(manual); }, false},
        {"a program", "jyhelp2", [&] { return jy::StartProgram(fake.path("jyhelp2"), dir.path()); }, false},
    };
    const QByteArray self = readall(QStringLiteral("/proc/self/status"));
    const long long selfignored = sigline(self, "SigIgn"), selfblocked = sigline(self, "SigBlk");
    ASSERT_GE(selfignored, 0);
    ASSERT_GE(selfblocked, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.signalreporter(c.program);
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.disposition(c.program, SIGXFSZ).isEmpty(); }, 10000));
        EXPECT_EQ(fake.disposition(c.program, SIGXFSZ).toStdString(), "default");
        const QByteArray status = readall(fake.path(c.program + QStringLiteral(".sig")));
        const long long ignored = sigline(status, "SigIgn"), blocked = sigline(status, "SigBlk");
        ASSERT_GE(ignored, 0);
        ASSERT_GE(blocked, 0);
        if (c.own) {
            EXPECT_EQ(ignored, 0) << std::hex << ignored;
            EXPECT_EQ(blocked, 0) << std::hex << blocked;
        } else {
            EXPECT_EQ(ignored & ~selfignored, 0) << std::hex << ignored;
            EXPECT_EQ(blocked & ~selfblocked, 0) << std::hex << blocked;
        }
    }
}

} // namespace
