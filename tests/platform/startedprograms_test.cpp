// Programs that either program starts begin with the file-size signal at its default,
// while the program's own writes past the limit keep failing like a full disk; and none
// begins with a signal ignored or blocked that this program does not ignore or block, the
// C library's own (32, 33) among them. The mail program begins with none ignored or
// blocked at all, whatever its sender has.

#include "mapi.h"
#include "savefile.h"
#include "shellopen.h"

#include "fakeprogram.h"
#include "filesizelimit.h"
#include "waitfor.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

// A line of signal bits (SigIgn, SigBlk, ...) of a status in /proc; none when it is not
// there. Unsigned: the last signal is the top bit.
std::optional<qulonglong> sigline(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith(name + ':'))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(name.size() + 1).trimmed().toULongLong(&ok, 16);
        return ok ? std::optional(mask) : std::nullopt;
    }
    return std::nullopt;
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
    const std::optional<qulonglong> selfignored = sigline(self, "SigIgn"), selfblocked = sigline(self, "SigBlk");
    ASSERT_TRUE(selfignored && selfblocked);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fake.signalreporter(c.program, QStringLiteral(SIGNAL_PROBE)));
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.disposition(c.program, SIGXFSZ).isEmpty(); }, 10000));
        EXPECT_EQ(fake.disposition(c.program, SIGXFSZ).toStdString(), "default");
        const QByteArray status = readall(fake.path(c.program + QStringLiteral(".sig")));
        const std::optional<qulonglong> ignored = sigline(status, "SigIgn"), blocked = sigline(status, "SigBlk");
        ASSERT_TRUE(ignored && blocked) << status.toStdString();
        if (c.own) {
            EXPECT_EQ(*ignored, 0u) << std::hex << *ignored;
            EXPECT_EQ(*blocked, 0u) << std::hex << *blocked;
        } else {
            EXPECT_EQ(*ignored & ~*selfignored, 0u) << std::hex << *ignored;
            EXPECT_EQ(*blocked & ~*selfblocked, 0u) << std::hex << *blocked;
        }
    }
}

// Signal numbers as a mask of the kernel's layout and as a probe's argument.
qulonglong bits(std::initializer_list<int> list)
{
    qulonglong mask = 0;
    for (int sig : list)
        mask |= 1ull << (sig - 1);
    return mask;
}

QString numbers(std::initializer_list<int> list)
{
    QStringList texts;
    for (int sig : list)
        texts << QString::number(sig);
    return texts.join(QLatin1Char(','));
}

// A sender that ignores, blocks and catches signals, as one started by a program that
// left them so: the mail program still begins with none ignored or blocked, the C
// library's own and the last one among them, and the sender keeps its own as they were.
// Both are programs of their own, so that the test's signals stay as they are.
TEST(StartedProgramsTest, TheMailProgramBeginsWithNoneOfItsSendersSignals)
{
    TFakePath fake;
    const QString mail = fake.path(QStringLiteral("xdg-email"));
    ASSERT_TRUE(fake.signalreporter(QStringLiteral("xdg-email"), QStringLiteral(SIGNAL_PROBE)));

    const std::initializer_list<int> ignored = {SIGPIPE, SIGUSR1, SIGXFSZ, 32};
    const std::initializer_list<int> blocked = {SIGUSR2, SIGRTMAX};
    const std::initializer_list<int> caught = {SIGHUP};
    QTemporaryDir dir;
    QProcess sender;
    sender.setStandardOutputFile(dir.filePath(QStringLiteral("result")));
    sender.setStandardErrorFile(dir.filePath(QStringLiteral("messages")));
    sender.start(QStringLiteral(MAIL_PROBE), {QStringLiteral("ignore=") + numbers(ignored),
                                              QStringLiteral("block=") + numbers(blocked),
                                              QStringLiteral("catch=") + numbers(caught)});
    ASSERT_TRUE(sender.waitForFinished(30000));
    const QByteArray messages = readall(dir.filePath(QStringLiteral("messages")));
    ASSERT_EQ(sender.exitStatus(), QProcess::NormalExit) << messages.toStdString();
    ASSERT_EQ(sender.exitCode(), 0) << messages.toStdString();

    // "result|reason", then the sender's SigBlk SigIgn SigCgt before and after the call.
    const QList<QByteArray> lines = readall(dir.filePath(QStringLiteral("result"))).split('\n');
    ASSERT_GE(lines.size(), 3) << messages.toStdString();
    EXPECT_EQ(lines[0].toStdString(), "0|");
    const QList<QByteArray> before = lines[1].split(' ');
    ASSERT_EQ(before.size(), 4) << lines[1].toStdString();
    ASSERT_EQ(before[0], "before");
    EXPECT_EQ(before[1].toULongLong(nullptr, 16), bits(blocked)) << before[1].toStdString();
    EXPECT_EQ(before[2].toULongLong(nullptr, 16), bits(ignored)) << before[2].toStdString();
    EXPECT_EQ(before[3].toULongLong(nullptr, 16) & bits(caught), bits(caught)) << before[3].toStdString();
    EXPECT_EQ(lines[2].toStdString(), "after" + lines[1].mid(int(qstrlen("before"))).toStdString());

    // A slow start may still be writing its report when the call counts it as handed over.
    const QString report = mail + QStringLiteral(".sig");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(report); }, 10000));
    const QByteArray status = readall(report);
    EXPECT_EQ(sigline(status, "SigIgn"), 0u) << status.toStdString();
    EXPECT_EQ(sigline(status, "SigBlk"), 0u) << status.toStdString();
}

} // namespace
