#include "JyIniFile.h"
#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("t.ini")); }
    void put(const QByteArray &bytes) const
    {
        QFile f(path());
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
    struct Case { const char *text; int expected; } cases[] = {
        {"12", 12}, {"-7", -7}, {"0x1F", 31}, {"0X10", 16}, {"0xFFFFFFFF", -1}, {"", 99},
        {"abc", 99}, {"12a", 99}, {"0x", 99}, {"99999999999", 99}, {"$10", 99}, {" 5 ", 5},
    };
    for (const Case &c : cases) {
        put(QByteArray("[S]\nk=") + c.text + "\n");
        EXPECT_EQ(TJyIniFile(path()).ReadInteger("S", "k", 99), c.expected) << c.text;
    }
    put("[S]\na=0\nb=0x2\nc=x\n");
    TJyIniFile ini(path());
    EXPECT_FALSE(ini.ReadBool("S", "a", true));
    EXPECT_TRUE(ini.ReadBool("S", "b", false));
    EXPECT_FALSE(ini.ReadBool("S", "c", false));
    EXPECT_TRUE(ini.ReadBool("S", "absent", true));
}

TEST_F(IniFileTest, WritesInPlaceAndKeepsEverythingElse)
{
    struct Case {
        const char *name;
        QByteArray before;
        const char *section, *key, *value;
        QByteArray after;
    } cases[] = {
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
    for (const Case &c : cases) {
        QFile::remove(path());
        if (!c.before.isNull())
            put(c.before);
        TJyIniFile ini(path());
        ini.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(get(), c.after) << c.name;
    }
}

TEST_F(IniFileTest, ListsInFileOrderWithoutEmptyValues)
{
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
    TJyIniFile ini(path());
    EXPECT_FALSE(ini.Exists());
    try {
        ini.WriteString("A", "k", "v");
        FAIL() << "no error";
    } catch (const EIniFileException &e) {
        EXPECT_EQ(e.Text, QStringLiteral("Unable to write to ") + path());
    }
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(IniFileTest, WriteCutShortRaisesAndKeepsTheOldFile)
{
    const QByteArray old = "[A]\r\nk=old\r\n";
    put(old);
    TJyIniFile ini(path());
    {
        TFileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok);
        EXPECT_THROW(ini.WriteString("A", "k", QString(64, QLatin1Char('v'))), EIniFileException);
    }
    EXPECT_EQ(get(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.ini"});
}

} // namespace
