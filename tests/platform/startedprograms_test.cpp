// Programs that either program starts begin with the file-size signal at its default,
// while the program's own writes past the limit keep failing like a full disk.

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
         }},
        {"the viewer of a document", "xdg-open", [&] { return jy::OpenDocument(manual); }},
        {"a program", "jyhelp2", [&] { return jy::StartProgram(fake.path("jyhelp2"), dir.path()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.signalreporter(c.program);
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.disposition(c.program, SIGXFSZ).isEmpty(); }, 10000));
        EXPECT_EQ(fake.disposition(c.program, SIGXFSZ).toStdString(), "default");
    }
}

} // namespace
