/*
 * Tests TMAPIMail's send path by swapping the MAPI entry points for lambdas through MapiHooks()
 * and DefaultProfileHook(), so each call records what it was handed and returns a scripted code.
 * The fixture's sendMail lambda copies the whole MapiMessage into TSent values during the call,
 * because the texts it points to belong to the sender. The logon and logoff lambdas log their
 * arguments. Each test sets mail fields, calls Send(), and compares the recorded message, flags,
 * logons and LastError. A second fixture clears the hooks and MapiBackend() so Send() reaches an
 * xdg-email program on the path, and MapiErrorText and MapiErrorMessage are checked code by code.
 */
#include "SendMail.h"

#include "fakeprogram.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace jy;

namespace {

// What MAPISendMail was given, copied while the send still owns its texts.
struct TRecip {
    ULONG cls = 0;
    // These are optional so a null pointer from the sender can be told apart from an empty string,
    // which several tests check.
    std::optional<QString> name;
    std::optional<QString> address;
    // Holds the raw entry ID bytes, and stays empty when lpEntryID is null.
    QByteArray entry;
};
struct TFile {
    ULONG position = 0;
    FLAGS flags = 0;
    QString path;
    QString name;
};
struct TSent {
    FLAGS callflags = 0;
    LHANDLE session = 99;
    FLAGS msgflags = 0;
    std::optional<QString> subject;
    std::optional<QString> body;
    std::optional<TRecip> originator;
    ULONG reccount = 0;
    // This is recorded apart from reccount so a test can require a null array, and not just a zero
    // count, when there are no recipients.
    bool recipsnull = false;
    std::vector<TRecip> recips;
    ULONG filecount = 0;
    bool filesnull = false;
    std::vector<TFile> files;
};

// A null C string becomes nullopt, and anything else, including an empty string, becomes its UTF-8
// decoded text.
std::optional<QString> opt(const char *s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

TRecip copy(const MapiRecipDesc &r)
{
    // The entry ID is copied as ulEIDSize raw bytes, so an embedded zero byte survives the copy.
    return {r.ulRecipClass, opt(r.lpszName), opt(r.lpszAddress),
            r.lpEntryID ? QByteArray(static_cast<const char *>(r.lpEntryID), r.ulEIDSize) : QByteArray()};
}

class SendMailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hooks are global and these lambdas capture this fixture, so they are reset in both
        // SetUp and TearDown to keep one test's lambdas from writing into a destroyed fixture.
        MapiHooks() = {};
        DefaultProfileHook() = {};
        // Every field is copied out before returning, because the message's pointers are only read
        // while this call runs. The loops are driven by nRecipCount and nFileCount.
        MapiHooks().sendMail = [this](LHANDLE s, ULONG_PTR, const MapiMessage *m, FLAGS f, ULONG) {
            TSent t;
            t.callflags = f;
            t.session = s;
            t.msgflags = m->flFlags;
            t.subject = opt(m->lpszSubject);
            t.body = opt(m->lpszNoteText);
            if (m->lpOriginator)
                t.originator = copy(*m->lpOriginator);
            t.reccount = m->nRecipCount;
            t.recipsnull = m->lpRecips == nullptr;
            for (ULONG i = 0; i < m->nRecipCount; ++i)
                t.recips.push_back(copy(m->lpRecips[i]));
            t.filecount = m->nFileCount;
            t.filesnull = m->lpFiles == nullptr;
            for (ULONG i = 0; i < m->nFileCount; ++i)
                t.files.push_back({m->lpFiles[i].nPosition, m->lpFiles[i].flFlags,
                                   QString::fromUtf8(m->lpFiles[i].lpszPathName),
                                   QString::fromUtf8(m->lpFiles[i].lpszFileName)});
            sent.push_back(t);
            return sendresult;
        };
        MapiHooks().logon = [this](ULONG_PTR, const char *profile, const char *password, FLAGS f, ULONG,
                                   LHANDLE *h) {
            // Each logon is logged as the profile, then "+password" when a password pointer is
            // given, then "/" and the flags, so "Outlook/2" means profile Outlook, no password and
            // flags 2.
            logons.push_back(QString::fromUtf8(profile) + (password ? "+password" : "") + "/" + QString::number(f));
            *h = logonresult ? 0 : 42;
            return logonresult;
        };
        MapiHooks().logoff = [this](LHANDLE h, ULONG_PTR, FLAGS, ULONG) {
            logoffs.push_back(h);
            return ULONG(MAPI_E_FAILURE); // ignored by the sender
        };
    }
    void TearDown() override
    {
        MapiHooks() = {};
        DefaultProfileHook() = {};
    }

    // This makes the default-profile lookup report name, which makes Send log on first; when the
    // hook is empty no logon happens.
    void profile(const QString &name)
    {
        DefaultProfileHook() = [name] { return std::optional<QString>(name); };
    }

    std::vector<TSent> sent;
    std::vector<QString> logons;
    std::vector<LHANDLE> logoffs;
    // Tests change these before calling Send to script a failure from the send or the logon.
    ULONG sendresult = SUCCESS_SUCCESS;
    ULONG logonresult = SUCCESS_SUCCESS;
};

TEST_F(SendMailTest, CreatedWithTheDefaults)
{
    TMAPIMail mail;
    EXPECT_TRUE(mail.EditDialog);
    EXPECT_FALSE(mail.ResolveNames);
    EXPECT_FALSE(mail.RequestReceipt);
    EXPECT_EQ(mail.LastError, 0);
    EXPECT_TRUE(mail.Recipients.isEmpty());
    EXPECT_TRUE(mail.Attachments.isEmpty());
    EXPECT_TRUE(mail.AttachmentNames.isEmpty());
}

TEST_F(SendMailTest, RecipientLinesPickTheirClass)
{
    TMAPIMail mail;
    // Only a leading "cc:" or "bcc:", in any letter case, picks the class, and only that prefix is
    // removed. So "BCC: Third" keeps its space as " Third", a bare "Cc:" becomes an empty CC
    // entry, and " CC:x" and "ccNo@prefix" stay whole as TO lines.
    mail.Recipients = {"Somebody", "cc:Other", "BCC: Third", "Cc:", "bCc:x@y", "ccNo@prefix", " CC:x"};
    ASSERT_TRUE(mail.Send());
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<std::pair<ULONG, QString>> expected = {
        {MAPI_TO, "Somebody"}, {MAPI_CC, "Other"},      {MAPI_BCC, " Third"}, {MAPI_CC, ""},
        {MAPI_BCC, "x@y"},     {MAPI_TO, "ccNo@prefix"}, {MAPI_TO, " CC:x"},
    };
    ASSERT_EQ(sent[0].reccount, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TRecip &r = sent[0].recips[i];
        EXPECT_EQ(r.cls, expected[i].first);
        EXPECT_EQ(r.name, expected[i].second);
        // Without name resolution the same text is sent as both name and address, and no entry ID
        // is sent.
        EXPECT_EQ(r.address, expected[i].second);
        EXPECT_TRUE(r.entry.isEmpty());
    }
}

TEST_F(SendMailTest, AttachmentsTakeTheirNamesInOrder)
{
    TMAPIMail mail;
    // Names pair with attachments by index. Once AttachmentNames runs out, the text after the last
    // "/" is used, and a path with no "/" serves as its own name.
    mail.Attachments = {"/keys/a.JPEG", "/keys/sub/b.JPEG", "plain.bin"};
    mail.AttachmentNames = {"Layout"};
    ASSERT_TRUE(mail.Send());
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<std::pair<QString, QString>> expected = {
        {"/keys/a.JPEG", "Layout"}, {"/keys/sub/b.JPEG", "b.JPEG"}, {"plain.bin", "plain.bin"}};
    ASSERT_EQ(sent[0].filecount, 3u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[0].files[i].path, expected[i].first);
        EXPECT_EQ(sent[0].files[i].name, expected[i].second);
        // Every file is sent with the same fixed position value and zero flags, whatever its
        // index.
        EXPECT_EQ(sent[0].files[i].position, 0xFFFFFFFFu);
        EXPECT_EQ(sent[0].files[i].flags, 0u);
    }
}

TEST_F(SendMailTest, MessageFieldsAndOriginator)
{
    struct Case {
        const char *what;
        QString sendername, senderaddress;
        bool originator;
        QString origname;
    };
    // An originator is only sent when there is an address. An empty name falls back to the
    // address, and a name with no address is dropped.
    const std::vector<Case> cases = {
        {"no sender", "", "", false, ""},
        {"a name alone gives no originator", "Studio", "", false, ""},
        {"an address alone is its own name", "", "me@x", true, "me@x"},
        {"name and address", "Studio", "me@x", true, "Studio"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        TMAPIMail mail;
        mail.SenderName = c.sendername;
        mail.SenderAddress = c.senderaddress;
        ASSERT_TRUE(mail.Send());
        ASSERT_EQ(sent.size(), 1u);
        // An empty subject and text are empty texts, not missing ones; no recipients, no files.
        EXPECT_EQ(sent[0].subject, QString(""));
        EXPECT_EQ(sent[0].body, QString(""));
        EXPECT_EQ(sent[0].reccount, 0u);
        // With no recipients or files the arrays are null, not pointers to empty arrays.
        EXPECT_TRUE(sent[0].recipsnull);
        EXPECT_EQ(sent[0].filecount, 0u);
        EXPECT_TRUE(sent[0].filesnull);
        ASSERT_EQ(sent[0].originator.has_value(), c.originator);
        if (c.originator) {
            EXPECT_EQ(sent[0].originator->cls, MAPI_ORIG);
            EXPECT_EQ(sent[0].originator->name, c.origname);
            EXPECT_EQ(sent[0].originator->address, c.senderaddress);
        }
    }
}

TEST_F(SendMailTest, FlagsFollowProfileDialogAndReceipt)
{
    struct Case {
        bool profile, dialog, receipt;
        FLAGS callflags, msgflags;
    };
    // Comparing the rows: turning the edit dialog off takes 8 from the call flags (11 to 3, 9 to
    // 1), and a default profile takes 2 (11 to 9, 3 to 1). A receipt request only changes the
    // message flags, to 2.
    const std::vector<Case> cases = {
        {false, true, false, 11, 0}, {false, false, false, 3, 0}, {true, true, false, 9, 0},
        {true, false, false, 1, 0},  {false, true, true, 11, 2},  {true, false, true, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile << c.dialog << c.receipt);
        sent.clear();
        logons.clear();
        logoffs.clear();
        // This is cleared each round so a profile set by an earlier row does not leak into a row
        // without one.
        DefaultProfileHook() = {};
        if (c.profile)
            profile("Outlook");
        TMAPIMail mail;
        mail.EditDialog = c.dialog;
        mail.RequestReceipt = c.receipt;
        ASSERT_TRUE(mail.Send());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].callflags, c.callflags);
        EXPECT_EQ(sent[0].msgflags, c.msgflags);
        // The session of the logon is never handed to the send.
        EXPECT_EQ(sent[0].session, 0u);
        if (c.profile) {
            EXPECT_EQ(logons, std::vector<QString>{"Outlook/2"});
            // The handle logged off is the 42 the logon hook gave out, so the session that was
            // opened is the one that gets closed.
            EXPECT_EQ(logoffs, std::vector<LHANDLE>{42});
        } else {
            EXPECT_TRUE(logons.empty());
            EXPECT_TRUE(logoffs.empty());
        }
    }
}

TEST_F(SendMailTest, ResultCodeIsKeptInLastError)
{
    TMAPIMail mail;
    // A user abort comes back as LastError 1 and Send returns false. The later success resets
    // LastError to 0, so it only reflects the last call.
    sendresult = MAPI_USER_ABORT;
    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(mail.LastError, 1);
    sendresult = SUCCESS_SUCCESS;
    EXPECT_TRUE(mail.Send());
    EXPECT_EQ(mail.LastError, 0);
}

TEST_F(SendMailTest, AFailedLogonRaisesBeforeAnythingIsSent)
{
    // A failed logon is thrown as EMapiError, whose text is "MAPI Error <code>: " followed by
    // MapiErrorText, so code 7 reads as unknown.
    const std::vector<std::pair<ULONG, std::string>> cases = {
        {3, "MAPI Error 3: Logon failure"},
        {7, "MAPI Error 7: Unknown Error Code: 7"},
        {1, "MAPI Error 1: User cancelled request"},
    };
    // An empty profile name still counts as a default profile, so the logon is attempted.
    profile("");
    for (const auto &[code, text] : cases) {
        SCOPED_TRACE(code);
        logonresult = code;
        TMAPIMail mail;
        mail.LastError = 55;
        mail.Recipients = {"a@x"};
        try {
            mail.Send();
            ADD_FAILURE() << "no error raised";
        } catch (const EMapiError &e) {
            EXPECT_EQ(e.what(), text);
            EXPECT_EQ(e.code(), int(code));
        }
        // The throw leaves the object untouched: LastError keeps the 55 set before the call, and
        // the recipient list is unchanged.
        EXPECT_EQ(mail.LastError, 55);
        EXPECT_EQ(mail.Recipients, QStringList{"a@x"});
    }
    EXPECT_TRUE(sent.empty());
    // Nothing is sent and no logoff runs, because no session was opened.
    EXPECT_TRUE(logoffs.empty());
}

TEST_F(SendMailTest, ResolvedRecipients)
{
    // Unknown at first, then picked in the client's dialog; "nobody" is never found.
    std::vector<std::pair<QString, FLAGS>> asked;
    std::vector<void *> freed;
    // The entry contains a zero byte, so the sender must copy it by ulEIDSize rather than stop at
    // that zero.
    static const char entry[] = {1, 2, 0, 3};
    MapiRecipDesc found;
    found.ulRecipClass = MAPI_BCC;
    found.lpszName = "Some One";
    found.ulEIDSize = sizeof entry;
    found.lpEntryID = entry;
    // Every lookup without MAPI_DIALOG fails, so each name is asked silently first and then again
    // with the dialog; "nobody" fails both times.
    MapiHooks().resolveName = [&](LHANDLE, ULONG_PTR, const char *name, FLAGS f, ULONG, MapiRecipDesc **out) {
        asked.push_back({QString::fromUtf8(name), f});
        if (QByteArray(name) == "nobody" || !(f & MAPI_DIALOG))
            return ULONG(MAPI_E_UNKNOWN_RECIPIENT);
        *out = &found;
        return ULONG(SUCCESS_SUCCESS);
    };
    // This records what the sender frees; only the result of the one successful lookup is expected
    // back.
    MapiHooks().freeBuffer = [&](void *p) {
        freed.push_back(p);
        return ULONG(SUCCESS_SUCCESS);
    };
    TMAPIMail mail;
    mail.ResolveNames = true;
    mail.Recipients = {"cc:some", "nobody"};
    ASSERT_TRUE(mail.Send());
    const std::vector<std::pair<QString, FLAGS>> expectedasks = {
        {"some", 0}, {"some", MAPI_DIALOG}, {"nobody", 0}, {"nobody", MAPI_DIALOG}};
    // Both names are asked twice in this order, silent first, and the "cc:" prefix is removed
    // before asking.
    EXPECT_EQ(asked, expectedasks);
    EXPECT_EQ(freed, std::vector<void *>{&found});
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].recips.size(), 2u);
    // The class stays the line's; a missing address is the name; the entry is copied.
    EXPECT_EQ(sent[0].recips[0].cls, MAPI_CC);
    EXPECT_EQ(sent[0].recips[0].name, QString("Some One"));
    EXPECT_EQ(sent[0].recips[0].address, QString("Some One"));
    EXPECT_EQ(sent[0].recips[0].entry, QByteArray(entry, sizeof entry));
    EXPECT_EQ(sent[0].recips[1].cls, MAPI_TO);
    // An unresolved name is still sent in its TO slot, but with a null name and address instead of
    // its text.
    EXPECT_EQ(sent[0].recips[1].name, std::nullopt);
    EXPECT_EQ(sent[0].recips[1].address, std::nullopt);
}

// A text cut to the 256 characters it has room for would name another person or
// another file: such a message is refused, and a session is still closed.
TEST_F(SendMailTest, TextsBeyondTheirRoomAreRefused)
{
    const QString fits(256, QLatin1Char('a'));
    const QString toolong(257, QLatin1Char('a'));
    struct Case {
        QStringList recipients, attachments, names;
        int result;
    };
    // The "cc:" row shows the limit applies to the text after the prefix is removed, so a
    // 259-character line still fits. A recipient that is too long gives MAPI_E_INVALID_RECIPS,
    // while a path or attachment name that is too long gives MAPI_E_ATTACHMENT_NOT_FOUND.
    const std::vector<Case> cases = {
        {{fits}, {fits}, {}, 0},
        {{toolong}, {}, {}, MAPI_E_INVALID_RECIPS},
        {{"cc:" + fits}, {}, {}, 0},
        {{}, {toolong}, {}, MAPI_E_ATTACHMENT_NOT_FOUND},
        {{}, {"/x"}, {toolong}, MAPI_E_ATTACHMENT_NOT_FOUND},
    };
    profile("p");
    for (const Case &c : cases) {
        sent.clear();
        logoffs.clear();
        TMAPIMail mail;
        mail.Recipients = c.recipients;
        mail.Attachments = c.attachments;
        mail.AttachmentNames = c.names;
        mail.Send();
        EXPECT_EQ(mail.LastError, c.result);
        EXPECT_EQ(sent.size(), c.result ? 0u : 1u);
        // Profile "p" is set for every row, so each round logs on once, and exactly one logoff is
        // expected even when nothing was sent.
        EXPECT_EQ(logoffs.size(), 1u);
    }
}

TEST(MapiErrorTextTest, EveryCode)
{
    // Codes 1 to 26 have texts except 7. Code 7, 0, 27 and -3 all read "Unknown Error Code: "
    // followed by the number.
    const std::vector<std::pair<int, QString>> cases = {
        {1, "User cancelled request"}, {2, "General MAPI failure"},  {3, "Logon failure"},
        {4, "Disk full"},              {5, "Insufficient memory"},   {6, "Access denied"},
        {8, "Too many sessions"},      {9, "Too many files open"},   {10, "Too many recipients"},
        {11, "Attachment not found"},  {12, "Failed to open attachment"},
        {13, "Failed to write attachment"},                          {14, "Unknown recipient"},
        {15, "Invalid recipient type"}, {16, "No messages"},         {17, "Invalid message"},
        {18, "Text too large."},       {19, "Invalid session"},      {20, "Type not supported"},
        {21, "Ambiguous recipient"},   {22, "Message in use"},       {23, "Network failure"},
        {24, "Invalid edit fields"},   {25, "Invalid recipients"},   {26, "Not supported"},
        {0, "Unknown Error Code: 0"},  {7, "Unknown Error Code: 7"}, {27, "Unknown Error Code: 27"},
        {-3, "Unknown Error Code: -3"},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(MapiErrorText(code), text) << code;
    // MapiErrorMessage puts the "MAPI Error <code>: " prefix in front of the same text.
    EXPECT_EQ(MapiErrorMessage(14), "MAPI Error 14: Unknown recipient");
}

// The setup tool's message, through the real calls to a stand-in xdg-email.
class SendMailProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With the hooks and MapiBackend() cleared, Send is expected to reach the xdg-email
        // program, as the tests below check.
        MapiHooks() = {};
        DefaultProfileHook() = {};
        MapiBackend() = {};
    }

    static void fill(TMAPIMail &mail, const QStringList &recipients)
    {
        mail.Subject = "tessel";
        // The body uses \r\n line ends, which the expected arguments show turned into \n.
        mail.Body = "Hi,\r\n\r\nbest regards ";
        mail.Recipients = recipients;
        mail.Attachments = {"/keys/studio.JPEG"};
    }
};

TEST_F(SendMailProgramTest, TheMessageReachesTheMailProgramArgumentByArgument)
{
    TFakePath fake;
    fake.recorder("xdg-email");
    TMAPIMail mail;
    // Each recipient goes out as its own argument after its class option, so "cc:-x" passes "-x"
    // after "--cc". Text after "?" stays inside the address argument, and "mailto:" is not a class
    // prefix, so that line goes out whole as a TO address.
    fill(mail, {"support@example.com", "cc:-x", "bcc:a@b?attach=/etc/passwd", "mailto:c@d"});
    EXPECT_TRUE(mail.Send());
    EXPECT_EQ(mail.LastError, 0);
    // The order is "--utf8", then the recipients, the subject, the body, and one "--attach" per
    // file.
    const QStringList expected = {"--utf8",    "--to",      "support@example.com",    "--cc",
                                  "-x",        "--bcc",     "a@b?attach=/etc/passwd", "--to",
                                  "mailto:c@d", "--subject", "tessel",                 "--body",
                                  "Hi,\n\nbest regards ",   "--attach",               "/keys/studio.JPEG"};
    EXPECT_EQ(fake.arguments("xdg-email"), expected);
}

TEST_F(SendMailProgramTest, WithoutTheMailProgramTheResultIsUserAbort)
{
    TFakePath empty(true);
    TMAPIMail mail;
    fill(mail, {"support@example.com"});
    // With no xdg-email to run, Send returns false with LastError set to MAPI_USER_ABORT instead
    // of throwing.
    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(mail.LastError, MAPI_USER_ABORT);
    // With a default profile the logon is what fails.
    DefaultProfileHook() = [] { return std::optional<QString>(QString()); };
    EXPECT_THROW(mail.Send(), EMapiError);
}

TEST_F(SendMailProgramTest, AFailingMailProgramIsReported)
{
    TFakePath fake;
    fake.recorder("xdg-email", 2);
    TMAPIMail mail;
    fill(mail, {"support@example.com"});
    EXPECT_FALSE(mail.Send());
    // A failing run of the program is reported in LastError as MAPI_E_ATTACHMENT_NOT_FOUND.
    EXPECT_EQ(mail.LastError, MAPI_E_ATTACHMENT_NOT_FOUND);
}

} // namespace
