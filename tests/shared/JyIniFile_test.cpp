/*
 * Exercises the ini reader and writer on real files in a temporary folder, writing raw bytes with
 * put and comparing raw bytes with get so encodings and line ends are checked exactly. Reads
 * ignore letter case and blanks, and the first section of a name wins. Writes change the file in
 * place and keep comments, unknown lines, key spelling and line ends. Whether a file is UTF-8 or
 * 8-bit is decided from all its bytes and kept on later writes. A refused or cut-short write
 * raises EIniFileException and leaves the old file as it was. A file that cannot be read, is not a
 * regular file or is over 1 MiB is reported through ReadError, reads as empty and is never written
 * over.
 */
#include "JyIniFile.h"
#include "filesizelimit.h"
#include "ordinaryuser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

// Declared in Qt's namespace so googletest finds it by argument-dependent lookup and prints
// QString values as quoted text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // Each test gets an empty folder of its own, removed together with the fixture.
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("t.ini")); }
    void put(const QByteArray &bytes) const
    {
        QFile f(path());
        // ASSERT_TRUE in a void helper ends only put, so the caller goes on with whatever file is
        // there.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray get() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
};

TEST_F(IniFileTest, ReadsIgnoringCaseAndBlanks)
{
    // Two sections named App differ only in letter case; reads take values from the first, and
    // blanks around keys and values are dropped.
    put("; comment=1\n[App]\n  Exe =  Tessel  \n[app]\nExe=second\n[Other]\nk=\n");
    TJyIniFile ini(path());
    struct Case { const char *section, *key, *expected; } cases[] = {
        {"App", "Exe", "Tessel"},
        {"APP", "EXE", "Tessel"},      // the first section of a name holds
        {"other", "k", ""},            // present but empty
        {"Other", "missing", "dflt"},
        {"Nowhere", "Exe", "dflt"},
        {"", "comment", "dflt"},       // a comment is no entry
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, QStringLiteral("dflt")), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
}

TEST_F(IniFileTest, IntegersAndBooleans)
{
    // Accepted: signed decimal, hexadecimal after 0x or 0X, with 0xFFFFFFFF wrapping to -1, and
    // blanks around the number. Anything else gives the default 99: trailing letters, a lone 0x, a
    // decimal too large for int, or a $ prefix.
    struct Case { const char *text; int expected; } cases[] = {
        {"12", 12}, {"-7", -7}, {"0x1F", 31}, {"0X10", 16}, {"0xFFFFFFFF", -1}, {"", 99},
        {"abc", 99}, {"12a", 99}, {"0x", 99}, {"99999999999", 99}, {"$10", 99}, {" 5 ", 5},
    };
    for (const Case &c : cases) {
        put(QByteArray("[S]\nk=") + c.text + "\n");
        EXPECT_EQ(TJyIniFile(path()).ReadInteger("S", "k", 99), c.expected) << c.text;
    }
    // Booleans are read as integers and are true when non-zero: 0 is false, 0x2 true, and the
    // non-number x gives the default.
    put("[S]\na=0\nb=0x2\nc=x\n");
    TJyIniFile ini(path());
    EXPECT_FALSE(ini.ReadBool("S", "a", true));
    EXPECT_TRUE(ini.ReadBool("S", "b", false));
    EXPECT_FALSE(ini.ReadBool("S", "c", false));
    EXPECT_TRUE(ini.ReadBool("S", "absent", true));
}

// One write of [section] key = value to a file holding before, leaving after.
struct WriteCase {
    const char *name;
    // Null means no file before the write; an empty array means an empty file.
    QByteArray before;
    const char *section, *key, *value;
    QByteArray after;
};

TEST_F(IniFileTest, WritesInPlaceAndKeepsEverythingElse)
{
    // The expectations show the writer replacing a value where its key stands, keeping key
    // spelling and line ends, and adding new keys before a section's trailing blank lines. New
    // sections go at the end, after an unended last line is ended, and a line break inside a value
    // becomes a space.
    const WriteCase cases[] = {
        {"first write creates the file", QByteArray(), "App", "Exe", "tessel", "[App]\nExe=tessel\n"},
        {"replace where the key stands, key spelling kept",
         "; keep me\r\n[APP]\r\nEXE = old\r\nOther=1\r\n", "app", "exe", "new",
         "; keep me\r\n[APP]\r\nEXE = new\r\nOther=1\r\n"},
        {"add at the end of the section, before blank lines",
         "[A]\nx=1\n\n; next\n[B]\ny=2\n", "a", "z", "3", "[A]\nx=1\nz=3\n\n; next\n[B]\ny=2\n"},
        {"empty section gets the key right after its header", "[A]\n[B]\n", "A", "k", "v",
         "[A]\nk=v\n[B]\n"},
        {"new section at the end, last line without end", "[A]\nx=1", "Current", "k", "5",
         "[A]\nx=1\n[Current]\nk=5\n"},
        {"unknown lines stay", "junk line\n[A]\nno equals\nx=1\n", "A", "x", "2",
         "junk line\n[A]\nno equals\nx=2\n"},
        {"a line break in a value cannot make an entry", "", "A", "k", "a\nb=c", "[A]\nk=a b=c\n"},
        {"8-bit file stays 8-bit", "[A]\nname=J\xF6rg\n", "A", "x", "1", "[A]\nname=J\xF6rg\nx=1\n"},
    };
    for (const WriteCase &c : cases) {
        // Removed first so no case sees the file the case before it left.
        QFile::remove(path());
        // Checked with isNull, not isEmpty, so the case with "" writes an empty file while
        // QByteArray() leaves none.
        if (!c.before.isNull())
            put(c.before);
        TJyIniFile ini(path());
        ini.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(get(), c.after) << c.name;
    }
}

// Every value of the file as "section/key=value", in file order.
QStringList allValues(const TJyIniFile &ini)
{
    QStringList out;
    for (const QString &section : ini.ReadSections())
        for (const QString &entry : ini.ReadSectionValues(section))
            out.append(section + QLatin1Char('/') + entry);
    return out;
}

TEST_F(IniFileTest, WriteOfAnotherKeyKeepsEveryOtherValueAndLine)
{
    // The new value is always given as UTF-8 text; where the file counts as 8-bit it is stored as
    // one byte. A new line takes the line end of the line it follows, whether CR, LF or CR LF.
    const WriteCase cases[] = {
        {"ends inside a UTF-8 sequence: 8-bit", "[S]\nname=caf\xC3\xA9\nlast=\xE9", "S", "new", "\xC3\xA4",
         "[S]\nname=caf\xC3\xA9\nlast=\xE9\nnew=\xE4\n"},
        {"8-bit byte in the only value", "[]\nk=\xF9", "", "j", "x", "[]\nk=\xF9\nj=x\n"},
        {"bare CR, then a blank LF line", "x\r[s]\n\n;c\n", "s", "k", "v", "x\r[s]\nk=v\n\n;c\n"},
        {"valid UTF-8", "[A]\r\nname=J\xC3\xB6rg\r\n; \xC3\xBC\r\n[B]\r\nx=\xC3\xA9\r\n", "A", "k", "\xC3\xA4",
         "[A]\r\nname=J\xC3\xB6rg\r\nk=\xC3\xA4\r\n; \xC3\xBC\r\n[B]\r\nx=\xC3\xA9\r\n"},
        {"valid 8-bit", "[A]\nname=J\xF6rg\n[B]\nx=\xE9\n", "B", "y", "\xC3\xA4",
         "[A]\nname=J\xF6rg\n[B]\nx=\xE9\ny=\xE4\n"},
        {"bare CR throughout, blank line kept", "[s]\rk=1\r\r;c\r", "s", "j", "2", "[s]\rk=1\rj=2\r\r;c\r"},
        {"CR LF entries, blank LF line after them", "[s]\r\nk=1\r\n\n[t]\n", "s", "j", "2",
         "[s]\r\nk=1\r\nj=2\r\n\n[t]\n"},
        {"new section after a last line without end", "[a]\rx=1", "b", "k", "v", "[a]\rx=1\r[b]\rk=v\r"},
    };
    for (const WriteCase &c : cases) {
        put(c.before);
        TJyIniFile ini(path());
        const QStringList before = allValues(ini);
        ini.WriteString(c.section, c.key, QString::fromUtf8(c.value));
        EXPECT_EQ(get(), c.after) << c.name;
        // The new key is the only change any reader sees, and it reads as written.
        const QString added = QString::fromUtf8(c.section) + '/' + c.key + '=' + QString::fromUtf8(c.value);
        const TJyIniFile fresh(path());
        // The object that wrote and a fresh object reading the bytes from disk must both see the
        // same values.
        for (const TJyIniFile *reader : std::initializer_list<const TJyIniFile *>{&ini, &fresh}) {
            QStringList after = allValues(*reader);
            // removeOne fails if the added entry is absent or reads back differently; what is left
            // must equal the earlier list in the same order.
            EXPECT_TRUE(after.removeOne(added)) << c.name;
            EXPECT_EQ(after, before) << c.name;
        }
    }
}

// The file reads as UTF-8 only when every byte sequence in it is valid; one invalid sequence
// anywhere makes every value read as Latin-1.
TEST_F(IniFileTest, WholeFileDecidesUtf8)
{
    struct Case {
        const char *name;
        QByteArray value;
        bool utf8;
    } cases[] = {
        {"two-byte sequence", "caf\xC3\xA9", true},
        {"four-byte sequence", "\xF0\x9F\x8E\xB5", true},
        {"a lone 8-bit byte", "\xE9", false},
        {"sequence cut off by the line end", "\xC3", false},
        {"overlong form", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const Case &c : cases) {
        // Without the final newline a sequence is cut off by the end of the file instead of by a
        // line end.
        for (const QByteArray &end : {QByteArray("\n"), QByteArray()}) {
            put("[S]\nv=" + c.value + end);
            const QString want = c.utf8 ? QString::fromUtf8(c.value) : QString::fromLatin1(c.value);
            EXPECT_EQ(TJyIniFile(path()).ReadString("S", "v", "?"), want) << c.name << (end.isEmpty() ? " at file end" : "");
        }
    }
}

TEST_F(IniFileTest, FileKeepsTheEncodingItWasFoundIn)
{
    // A write that replaces the only 8-bit byte leaves an 8-bit file all ASCII; the same
    // write again gives the same bytes, and the other values keep reading as before.
    put("[]\nk=\xF9\nj=\xC3\xA9\n");
    TJyIniFile ini(path());
    // The lone byte in k's value makes the file 8-bit, so j's two bytes read as two Latin-1
    // characters.
    EXPECT_EQ(ini.ReadString("", "j", "?"), QString::fromLatin1("\xC3\xA9"));
    for (int i = 0; i < 2; ++i) {
        // U+FFFD has no 8-bit form and is written as '?'. The bytes are then valid UTF-8, yet the
        // object keeps its 8-bit reading: j still reads the same and the second write gives
        // identical bytes.
        ini.WriteString("", "k", QString(QChar(0xFFFD)));
        EXPECT_EQ(get(), QByteArray("[]\nk=?\nj=\xC3\xA9\n")) << i;
        EXPECT_EQ(ini.ReadString("", "j", "?"), QString::fromLatin1("\xC3\xA9")) << i;
    }
    // A character that Latin-1 holds is written as that single byte.
    ini.WriteString("", "n", QStringLiteral("\u00E4"));
    EXPECT_EQ(get(), QByteArray("[]\nk=?\nj=\xC3\xA9\nn=\xE4\n"));

    // A file the object creates is UTF-8, even where it found an 8-bit one before.
    ASSERT_TRUE(QFile::remove(path()));
    // The read sees that the file is gone, so the object does not answer from what it read before.
    EXPECT_EQ(ini.ReadString("", "k", "absent"), "absent");
    ini.WriteString("S", "n", QStringLiteral("\u00E4"));
    // The write creates the file anew in UTF-8, so the same character is now two bytes.
    EXPECT_EQ(get(), QByteArray("[S]\nn=\xC3\xA4\n"));

    // A UTF-8 file that someone else gives an 8-bit byte reads as 8-bit from then on.
    put("[S]\nn=\xC3\xA4\nm=\xE9\n");
    // The object notices the outside change; the new lone byte makes the file 8-bit, so n's two
    // bytes now read as two characters.
    EXPECT_EQ(ini.ReadString("S", "m", "?"), QString::fromLatin1("\xE9"));
    EXPECT_EQ(ini.ReadString("S", "n", "?"), QString::fromLatin1("\xC3\xA4"));
}

TEST_F(IniFileTest, ListsInFileOrderWithoutEmptyValues)
{
    // Sections are listed once, in order of first appearance and with their first spelling. A
    // section's values come only from its first occurrence, without empty values, blank lines or
    // B, a second spelling of key b.
    put("[Zeta]\nb=2\na=1\nempty=\n  \nB=dup\n[alpha]\n[ZETA]\nc=3\n[Mid]\n");
    TJyIniFile ini(path());
    EXPECT_EQ(ini.ReadSections(), QStringList({"Zeta", "alpha", "Mid"}));
    EXPECT_EQ(ini.ReadSectionValues("zeta"), QStringList({"b=2", "a=1"}));
    EXPECT_TRUE(ini.ReadSectionValues("alpha").isEmpty());
    EXPECT_TRUE(ini.ReadSectionValues("none").isEmpty());
}

TEST_F(IniFileTest, RefusedWriteRaisesAndLeavesFileAlone)
{
    // A folder where the file should be: the write cannot replace it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("t.ini")));
    // A folder in place of the file does not count as an existing ini file.
    TJyIniFile ini(path());
    EXPECT_FALSE(ini.Exists());
    try {
        ini.WriteString("A", "k", "v");
        FAIL() << "no error";
    } catch (const EIniFileException &e) {
        // The exception text is "Unable to write to " followed by the full path.
        EXPECT_EQ(e.Text, QStringLiteral("Unable to write to ") + path());
    }
    // The folder is still there, neither removed nor replaced.
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(IniFileTest, WriteCutShortRaisesAndKeepsTheOldFile)
{
    const QByteArray old = "[A]\r\nk=old\r\n";
    put(old);
    TJyIniFile ini(path());
    {
        // While limit is in scope the write of a 64-character value cannot be completed.
        TFileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok);
        EXPECT_THROW(ini.WriteString("A", "k", QString(64, QLatin1Char('v'))), EIniFileException);
    }
    // The old bytes stay in place, and the listing shows no second file left beside them.
    EXPECT_EQ(get(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.ini"});
}

TEST_F(IniFileTest, FileThatCannotBeReadIsNeverWrittenOver)
{
    const QByteArray old = "[App]\r\nExe=tessel\r\nMultiDisplay=1\r\n[USER\\Alice]\r\nPass=x\r\n";
    put(old);
    // Write but no read right, as the user the check runs as.
    ASSERT_TRUE(ordinaryuser::give(dir.path()));
    ASSERT_TRUE(ordinaryuser::give(path()));
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::WriteOwner));
    // The lambda runs as another user and hands its findings back as one line of text, compared
    // below.
    const std::optional<QByteArray> seen = ordinaryuser::run(dir.path(), [this] {
        TJyIniFile ini(path());
        QByteArray out = "exists=" + QByteArray::number(ini.Exists()) + " error=" + ini.ReadError().toUtf8()
                         + " exe=" + ini.ReadString("App", "Exe", "<default>").toUtf8();
        try {
            ini.WriteString("App", "Exe", "tessel");
            out += " written";
        } catch (const EIniFileException &e) {
            out += " raised=" + e.Text.toUtf8();
        }
        return out;
    });
    // Read permission is given back before any check, so get() and the folder's removal can read
    // the file.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!seen)
        GTEST_SKIP() << "no ordinary user who can reach the test folder";
    // The file exists but cannot be read: ReadError holds the system's reason, reads give the
    // default, and the write is refused rather than replace settings that were never seen.
    EXPECT_EQ(*seen, "exists=1 error=Permission denied exe=<default> raised=Unable to write to " + path().toUtf8());
    EXPECT_EQ(get(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.ini"});
}

TEST_F(IniFileTest, NameThatIsNoRegularFileIsNeitherReadNorReplaced)
{
    // A FIFO would hold a reader in open() until a writer came.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    TJyIniFile ini(path());
    EXPECT_FALSE(ini.Exists());
    // The name is refused by its file type, so the object never waits in open().
    EXPECT_EQ(ini.ReadError(), "not a regular file");
    EXPECT_EQ(ini.ReadString("App", "Exe", "<default>"), "<default>");
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_THROW(ini.WriteString("App", "Exe", "tessel"), EIniFileException);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // The refused write left the FIFO where it was.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A missing file is no error: it is created by the first write.
    TJyIniFile fresh(dir.filePath("new.ini"));
    // An absent file gives an empty ReadError.
    EXPECT_EQ(fresh.ReadError(), "");
    fresh.WriteString("App", "Exe", "tessel");
    EXPECT_EQ(TJyIniFile(dir.filePath("new.ini")).ReadString("App", "Exe", {}), "tessel");
}

// Far larger than any settings file the programs write: refused unread like an unreadable
// one, with its size, and never written over; a file at the limit still reads.
TEST_F(IniFileTest, AFileOverTheSizeLimitIsRefusedUnreadAndNeverWrittenOver)
{
    const QByteArray head = "[App]\r\nExe=tessel\r\n";
    // The size limit is 1 MiB; the cases sit far over it, one byte over and exactly at it.
    const qint64 limit = qint64(1) << 20;
    struct Case {
        const char *name;
        qint64 size;
        bool refused;
    };
    const Case cases[] = {
        {"4 GiB", qint64(4) << 30, true},
        {"one byte over", limit + 1, true},
        {"at the limit", limit, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put(head);
        ASSERT_TRUE(QFile::resize(path(), c.size));   // a hole after the head
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
        TJyIniFile ini(path());
        EXPECT_TRUE(ini.Exists());
        if (!c.refused) {
            // At exactly the limit the file is read normally.
            EXPECT_EQ(ini.ReadError(), "");
            EXPECT_EQ(ini.ReadString("App", "Exe", "<default>"), "tessel");
            continue;
        }
        // The reason names both sizes: one byte over gives "too large (1048577 bytes, more than
        // 1048576)".
        EXPECT_EQ(ini.ReadError(), QStringLiteral("too large (%1 bytes, more than %2)").arg(c.size).arg(limit));
        EXPECT_EQ(ini.ReadString("App", "Exe", "<default>"), "<default>");
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        EXPECT_THROW(ini.WriteString("Current", "k", "1"), EIniFileException);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
        // The same inode, size and modification time show the file was neither replaced nor
        // rewritten.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, c.size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The first 4096 bytes are still the head followed by the zeros of the hole.
        EXPECT_EQ(f.read(4096), head + QByteArray(4096 - head.size(), '\0'));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.ini"});
    }
}

} // namespace
