#include "mapi.h"

#include "fakeprogram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace jy;

namespace {

const QString xdgemail = QStringLiteral("xdg-email");

class MapiBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MapiHooks() = {};
        MapiBackend() = {};
    }
    void TearDown() override { MapiBackend() = {}; }

    ULONG send(const std::vector<MapiRecipDesc> &recips, const char *subject = "", const char *body = "",
               const std::vector<MapiFileDesc> &files = {})
    {
        MapiMessage m;
        m.lpszSubject = subject;
        m.lpszNoteText = body;
        m.nRecipCount = ULONG(recips.size());
        m.lpRecips = recips.empty() ? nullptr : recips.data();
        m.nFileCount = ULONG(files.size());
        m.lpFiles = files.empty() ? nullptr : files.data();
        return MAPISendMail(0, 0, &m, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    }

    static MapiRecipDesc recip(ULONG cls, const char *address)
    {
        MapiRecipDesc r;
        r.ulRecipClass = cls;
        r.lpszName = address;
        r.lpszAddress = address;
        return r;
    }
};

// Each recipient, the subject, the body and each file is the value of its own option,
// so no text can become an option or a second address.
TEST_F(MapiBackendTest, EveryTextIsTheValueOfItsOwnOption)
{
    TFakePath fake;
    fake.recorder(xdgemail);
    QTemporaryDir files;
    const QByteArray picture = files.filePath(QStringLiteral("-studio.JPEG")).toUtf8();

    struct Case {
        const char *what;
        std::vector<MapiRecipDesc> recips;
        const char *subject;
        const char *body;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"classes in order", {recip(MAPI_TO, "a@x"), recip(MAPI_CC, "b@x"), recip(MAPI_BCC, "c@x")}, "s", "b",
         {"--utf8", "--to", "a@x", "--cc", "b@x", "--bcc", "c@x", "--subject", "s", "--body", "b"}},
        {"a recipient that reads as an option", {recip(MAPI_TO, "-x"), recip(MAPI_CC, "--attach")}, "", "",
         {"--utf8", "--to", "-x", "--cc", "--attach"}},
        {"a recipient that carries a query",
         {recip(MAPI_TO, "a@b?attach=/etc/passwd"), recip(MAPI_TO, "mailto:c@d,e@f")}, "", "",
         {"--utf8", "--to", "a@b?attach=/etc/passwd", "--to", "mailto:c@d,e@f"}},
        {"texts that read as options", {}, "--attach", "-x\r\nmailto:a@b",
         {"--utf8", "--subject", "--attach", "--body", "-x\nmailto:a@b"}},
        {"an unresolved recipient is left out", {recip(MAPI_TO, nullptr), recip(MAPI_TO, "a@x")}, "", "",
         {"--utf8", "--to", "a@x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(fake.argsfile(xdgemail));
        EXPECT_EQ(send(c.recips, c.subject, c.body), SUCCESS_SUCCESS);
        EXPECT_EQ(fake.arguments(xdgemail), c.expected);
    }

    // A relative file name starting with "-" is handed on as an absolute path.
    const QString old = QDir::currentPath();
    QDir::setCurrent(files.path());
    MapiFileDesc f;
    f.lpszPathName = "-studio.JPEG";
    EXPECT_EQ(send({}, "", "", {f}), SUCCESS_SUCCESS);
    QDir::setCurrent(old);
    EXPECT_EQ(fake.arguments(xdgemail), (QStringList{"--utf8", "--attach", QString::fromUtf8(picture)}));
}

TEST_F(MapiBackendTest, RefusesWhatItCannotHandOn)
{
    TFakePath fake;
    fake.recorder(xdgemail);
    EXPECT_EQ(send({recip(MAPI_ORIG, "a@x")}), MAPI_E_BAD_RECIPTYPE);
    MapiFileDesc nopath;
    EXPECT_EQ(send({}, "", "", {nopath}), MAPI_E_ATTACHMENT_NOT_FOUND);
    EXPECT_EQ(MAPISendMail(0, 0, nullptr, 0, 0), MAPI_E_INVALID_MESSAGE);
    EXPECT_FALSE(fake.ran(xdgemail));
}

TEST_F(MapiBackendTest, ExitCodesBecomeResults)
{
    const std::vector<std::pair<int, ULONG>> cases = {
        {0, SUCCESS_SUCCESS},
        {1, MAPI_E_FAILURE},
        {2, MAPI_E_ATTACHMENT_NOT_FOUND},
        {3, MAPI_USER_ABORT},
        {4, MAPI_E_FAILURE},
        {5, MAPI_E_ATTACHMENT_OPEN_FAILURE},
        {77, MAPI_E_FAILURE},
    };
    for (const auto &[exitcode, result] : cases) {
        SCOPED_TRACE(exitcode);
        TFakePath fake;
        fake.recorder(xdgemail, exitcode);
        EXPECT_EQ(send({recip(MAPI_TO, "a@x")}), result);
        EXPECT_TRUE(fake.ran(xdgemail));
    }
    TFakePath crash;
    crash.script(xdgemail, "kill -9 $$\n");
    EXPECT_EQ(send({recip(MAPI_TO, "a@x")}), MAPI_E_FAILURE);
}

// Without xdg-email every call answers as when no mail library is installed.
TEST_F(MapiBackendTest, WithoutTheProgramEveryCallAnswersUserAbort)
{
    TFakePath empty(true);
    ASSERT_TRUE(QStandardPaths::findExecutable(xdgemail).isEmpty());
    LHANDLE session = 0;
    MapiRecipDesc *desc = nullptr;
    EXPECT_EQ(MAPILogon(0, "", nullptr, MAPI_NEW_SESSION, 0, &session), MAPI_USER_ABORT);
    EXPECT_EQ(MAPIResolveName(0, 0, "a@x", 0, 0, &desc), MAPI_USER_ABORT);
    EXPECT_EQ(desc, nullptr);
    EXPECT_EQ(send({recip(MAPI_TO, "a@x")}), MAPI_USER_ABORT);
    EXPECT_EQ(MAPIFreeBuffer(nullptr), MAPI_USER_ABORT);
    EXPECT_EQ(MAPILogoff(1, 0, 0, 0), MAPI_USER_ABORT);
}

// A client that stays in the foreground does not hold the program: the call is back
// long before the client ends, and the message counts as handed over.
TEST_F(MapiBackendTest, AClientThatKeepsRunningDoesNotHoldTheCall)
{
    TFakePath fake;
    fake.sleeper(xdgemail);
    EXPECT_EQ(send({recip(MAPI_TO, "a@x")}), SUCCESS_SUCCESS);
    EXPECT_FALSE(fake.fiveseconds(xdgemail));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.stillrunning(xdgemail); }, 2000));
    EXPECT_EQ(MapiSendFailure(), "");
    // Once it has ended, nothing of it is left behind while the program runs on.
    fake.stop(xdgemail);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.gone(xdgemail); }, 5000));
}

// The program that handed the message over ends while the client still shows it: the
// client keeps running with the user's message, and nothing complains about it.
TEST_F(MapiBackendTest, TheMailProgramOutlivesTheProgramThatStartedIt)
{
    TFakePath fake;
    fake.sleeper(xdgemail);
    QTemporaryDir dir;
    QProcess program;
    program.setStandardOutputFile(dir.filePath("result"));
    program.setStandardErrorFile(dir.filePath("messages"));
    program.start(QStringLiteral(MAIL_PROBE));
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    auto read = [&](const char *name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
    };
    EXPECT_EQ(read("result"), "0|\n");
    EXPECT_EQ(read("messages").find("Destroyed while process"), std::string::npos) << read("messages");
    EXPECT_FALSE(fake.fiveseconds(xdgemail));
    EXPECT_TRUE(fake.stillrunning(xdgemail));
    fake.stop(xdgemail);
}

// What went wrong is told in words: no program, a program that is there but cannot be
// started, how the program ended, or its own exit code.
TEST_F(MapiBackendTest, AFailedHandOverSaysWhy)
{
    QTemporaryDir dir;
    const QString nointerpreter = dir.filePath(QStringLiteral("no-such-shell"));
    const QString notrunnable = dir.filePath(QStringLiteral("shell-without-its-x-bit"));
    QFile shell(notrunnable);
    ASSERT_TRUE(shell.open(QIODevice::WriteOnly));
    shell.write("#!/bin/sh\n");
    shell.close();
    auto exits = [](int code) { return "#!/bin/sh\nexit " + QByteArray::number(code) + "\n"; };
    auto notstarted = [](int err) {
        return QStringLiteral("xdg-email could not be started: ") + QString::fromLocal8Bit(std::strerror(err));
    };
    struct Case {
        const char *what;
        QByteArray program; // the whole file named xdg-email
        ULONG result;
        QString why;
        bool runnable = true; // with its execute bit set
    };
    const std::vector<Case> cases = {
        {"exit code 0", exits(0), SUCCESS_SUCCESS, ""},
        {"exit code 1", exits(1), MAPI_E_FAILURE, "xdg-email ended with exit code 1: it did not accept the message"},
        {"exit code 2", exits(2), MAPI_E_ATTACHMENT_NOT_FOUND,
         "xdg-email ended with exit code 2: a file to attach does not exist"},
        {"exit code 3", exits(3), MAPI_USER_ABORT, "xdg-email ended with exit code 3: no mail program was found"},
        {"exit code 4", exits(4), MAPI_E_FAILURE, "xdg-email ended with exit code 4: the mail program failed"},
        {"exit code 5", exits(5), MAPI_E_ATTACHMENT_OPEN_FAILURE,
         "xdg-email ended with exit code 5: a file to attach may not be read"},
        {"a crash", "#!/bin/sh\nkill -9 $$\n", MAPI_E_FAILURE, "xdg-email ended abnormally"},
        // Found on PATH, but the system refuses to start it: not an exit code of its own.
        {"an interpreter that is not there", "#!" + QFile::encodeName(nointerpreter) + "\n", MAPI_USER_ABORT,
         notstarted(ENOENT)},
        {"an interpreter that may not be run", "#!" + QFile::encodeName(notrunnable) + "\n", MAPI_USER_ABORT,
         notstarted(EACCES)},
        {"a script without its #! line", "To: support@example.com\n", MAPI_USER_ABORT, notstarted(ENOEXEC)},
        {"a program without its x bit", exits(0), MAPI_USER_ABORT, notstarted(EACCES), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Alone on PATH: an xdg-email of the system would be started in place of one that cannot be.
        TFakePath fake(true);
        QFile program(fake.path(xdgemail));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write(c.program);
        program.close();
        program.setPermissions(c.runnable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner : QFileDevice::ReadOwner);
        EXPECT_EQ(send({recip(MAPI_TO, "a@x")}), c.result);
        EXPECT_EQ(MapiSendFailure().toStdString(), c.why.toStdString());
    }
    TFakePath empty(true);
    EXPECT_EQ(send({recip(MAPI_TO, "a@x")}), MAPI_USER_ABORT);
    EXPECT_EQ(MapiSendFailure(), "xdg-email is not installed");
    // A send that another answers for leaves no reason behind.
    MapiHooks().sendMail = [](LHANDLE, ULONG_PTR, const MapiMessage *, FLAGS, ULONG) -> ULONG { return 2; };
    EXPECT_EQ(send({recip(MAPI_TO, "a@x")}), MAPI_E_FAILURE);
    EXPECT_EQ(MapiSendFailure(), "");
    MapiHooks() = {};
}

TEST_F(MapiBackendTest, SessionsAndResolvedNames)
{
    TFakePath fake;
    fake.recorder(xdgemail);
    LHANDLE session = 0;
    ASSERT_EQ(MAPILogon(0, "profile", nullptr, MAPI_NEW_SESSION, 0, &session), SUCCESS_SUCCESS);
    EXPECT_NE(session, 0u);
    EXPECT_EQ(MAPILogoff(session, 0, 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(MAPILogoff(session, 0, 0, 0), MAPI_E_INVALID_SESSION);

    MapiRecipDesc *desc = nullptr;
    ASSERT_EQ(MAPIResolveName(0, 0, "Some One <a@x>", 0, 0, &desc), SUCCESS_SUCCESS);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->lpszName, "Some One <a@x>");
    EXPECT_STREQ(desc->lpszAddress, "Some One <a@x>");
    EXPECT_EQ(desc->ulEIDSize, 0u);
    EXPECT_EQ(MAPIFreeBuffer(desc), SUCCESS_SUCCESS);
    // A second release, or a buffer that is not ours, is refused rather than freed.
    EXPECT_EQ(MAPIFreeBuffer(desc), MAPI_E_FAILURE);
    int local = 0;
    EXPECT_EQ(MAPIFreeBuffer(&local), MAPI_E_FAILURE);

    EXPECT_EQ(MAPIResolveName(0, 0, "", 0, 0, &desc), MAPI_E_UNKNOWN_RECIPIENT);
    EXPECT_EQ(MAPIResolveName(0, 0, nullptr, MAPI_DIALOG, 0, &desc), MAPI_E_UNKNOWN_RECIPIENT);
}

// The system's own xdg-email builds one mailto address from our arguments: each
// recipient stays one address and no text adds a field of its own.
TEST_F(MapiBackendTest, TheSystemProgramKeepsEveryRecipientOneAddress)
{
    if (QStandardPaths::findExecutable(xdgemail).isEmpty())
        GTEST_SKIP() << "xdg-email is not installed";
    TFakePath fake;
    // xdg-email gives the finished address to this hook in place of a mail client.
    fake.recorder(QStringLiteral("xdg-email-hook.sh"));
    QTemporaryDir files;
    const QByteArray picture = files.filePath(QStringLiteral("studio.JPEG")).toUtf8();
    QFile(QString::fromUtf8(picture)).open(QIODevice::WriteOnly);
    MapiFileDesc f;
    f.lpszPathName = picture.constData();
    ASSERT_EQ(send({recip(MAPI_TO, "-x"), recip(MAPI_TO, "a@b?attach=/etc/passwd"), recip(MAPI_CC, "c@d&bcc=e@f")},
                   "tessel", "Hi,\r\n\r\nbest regards ", {f}),
              SUCCESS_SUCCESS);
    // A slow xdg-email may still be on its way to the hook when the call is back.
    const QString hook = QStringLiteral("xdg-email-hook.sh");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.arguments(hook).isEmpty(); }, 10000));
    const QStringList uri = fake.arguments(hook);
    ASSERT_EQ(uri.size(), 1);
    EXPECT_EQ(uri[0].toStdString(), (QStringLiteral("mailto:?to=-x&to=a@b%3Fattach%3D/etc/passwd&cc=c@d%26bcc%3De@f"
                                     "&subject=tessel&body=Hi%2C%0D%0A%0D%0Abest%20regards%20&attach=") +
                          QString::fromUtf8(picture).replace(QLatin1Char('_'), QLatin1String("%5F")))
                  .toStdString());
}

} // namespace
