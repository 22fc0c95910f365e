/*
 * Checks TKbdSettings, the 524-byte settings record kept as za422rid.ini in the program folder.
 * The current file name is stored as a length byte at 256 followed by its bytes, and names whose
 * encoded form passes 255 bytes are refused whole; numbers and flags sit at fixed offsets from
 * 512. readconfig fills the record from the file, keeping defaults past a short file and reporting
 * read errors through OnIoError. saveconfig replaces the file only when its bytes differ, calls
 * OnTitle and OnCaption, and on failure leaves the old file with no stray files beside it. A
 * record name that is not a regular file is refused for reading and for every later save until a
 * regular file is there again.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fifowatch.h"
#include "filesizelimit.h"
#include "kbdsettings.h"
#include "owndevice.h"
#include "unwritable.h"

// Lets gtest print QString values as quoted text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray readall(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here ends only this helper, not the calling test.
void writeall(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray recordbytes(const TKbdSettings &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.bytes.data()), qsizetype(s.bytes.size()));
}

class KbdSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The trailing slash matters, because the record path is this folder joined directly with the
    // file name.
    QString progdir() const { return dir.path() + "/"; }
    QString inifile() const { return progdir() + "za422rid.ini"; }
};

TEST_F(KbdSettingsTest, FirstStartHoldsTheDefaultsAndTheFirstSaveWritesThem)
{
    TKbdSettings s(progdir());
    QString error = "untouched";
    EXPECT_TRUE(s.readconfig(&error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(s.lastdir(), progdir());
    EXPECT_EQ(s.comnumber(), 1);
    EXPECT_EQ(s.kbdtype(), 0);
    EXPECT_FALSE(s.showclip());
    EXPECT_EQ(s.curfile(), "");
    // From 256 on, only byte 516, the low byte of port number 1, is set, so the last folder, which
    // equals the program folder here, is held below 256.
    for (std::size_t i = 256; i < TKbdSettings::size; ++i)
        EXPECT_EQ(s.bytes[i], i == 516 ? 1 : 0) << "byte " << i;

    ASSERT_TRUE(s.saveconfig());
    EXPECT_EQ(readall(inifile()), recordbytes(s));
    // 524 bytes is the full record.
    EXPECT_EQ(QFileInfo(inifile()).size(), 524);
}

// A save of what the file already holds leaves the file itself alone; any change replaces it.
TEST_F(KbdSettingsTest, SaveOfAnUnchangedRecordLeavesTheFile)
{
    // A changed inode tells a replaced file apart from one that was left alone.
    auto inode = [this] {
        struct stat st {};
        return ::stat(QFile::encodeName(inifile()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    TKbdSettings s(progdir());
    ASSERT_TRUE(s.saveconfig());
    const ino_t first = inode();
    QString caption = "none";
    s.OnCaption = [&](const QString &c) { caption = c; };
    s.setCurfile("/data/studio.bin");
    ASSERT_TRUE(s.saveconfig());
    const ino_t second = inode();
    // Once the record changed, the file has a new inode: it was replaced, not written over.
    EXPECT_NE(second, first);
    EXPECT_EQ(caption, "studio.bin");
    caption.clear();
    ASSERT_TRUE(s.saveconfig());
    // With the same bytes the inode stays the same, yet the caption is still set.
    EXPECT_EQ(inode(), second);
    EXPECT_EQ(caption, "studio.bin");
    EXPECT_EQ(readall(inifile()), recordbytes(s));
    // A file that differs in length only is rewritten too.
    writeall(inifile(), recordbytes(s) + "x");
    ASSERT_TRUE(s.saveconfig());
    EXPECT_EQ(readall(inifile()), recordbytes(s));
}

TEST(KbdSettings, ProgramFolderIsTheExecutablesByDefault)
{
    TKbdSettings s;
    EXPECT_EQ(s.progdir(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(s.lastdir(), s.progdir());
    EXPECT_EQ(s.configpath(), s.progdir() + "za422rid.ini");
}

TEST_F(KbdSettingsTest, FieldsAreStoredAtTheirOffsets)
{
    TKbdSettings s(progdir());
    s.setKbdtype(1);
    // The port number is a signed 32-bit little-endian value at 516, so -2 is FE FF FF FF.
    s.setComnumber(-2);
    s.setShowclip(true);
    // The name has 20 characters, so byte 256 holds 20 and its bytes start at 257.
    s.setCurfile("/home/eng/keys/a.kbd");
    EXPECT_EQ(s.bytes[512], 0x01);
    EXPECT_EQ(s.bytes[513], 0x00);
    EXPECT_EQ(s.bytes[514], 0x00);
    EXPECT_EQ(s.bytes[515], 0x00);
    EXPECT_EQ(s.bytes[516], 0xFE);
    EXPECT_EQ(s.bytes[519], 0xFF);
    EXPECT_EQ(s.comnumber(), -2);
    // showclip is one byte at 520.
    EXPECT_EQ(s.bytes[520], 1);
    EXPECT_EQ(s.bytes[521], 0);
    EXPECT_EQ(s.bytes[256], 20);
    EXPECT_EQ(s.bytes[257], '/');
}

TEST_F(KbdSettingsTest, RoundTripOfTheWhole524Bytes)
{
    TKbdSettings s(progdir());
    // A pattern over every byte, with real fields on top, checks that reading restores all bytes
    // and not just the fields.
    for (std::size_t i = 0; i < s.bytes.size(); ++i)
        s.bytes[i] = std::uint8_t(i * 7 + 3);
    s.setLastdir("/data/sessions/");
    s.setCurfile("/data/sessions/mix.kbd");
    s.setKbdtype(1);
    s.setComnumber(7);
    ASSERT_TRUE(s.saveconfig());

    TKbdSettings t(progdir());
    ASSERT_TRUE(t.readconfig());
    EXPECT_EQ(t.bytes, s.bytes);
    EXPECT_EQ(t.lastdir(), "/data/sessions/");
    EXPECT_EQ(t.curfile(), "/data/sessions/mix.kbd");
    EXPECT_EQ(t.kbdtype(), 1);
    EXPECT_EQ(t.comnumber(), 7);
}

TEST_F(KbdSettingsTest, ShortFileReplacesWhatItHoldsAndKeepsTheRest)
{
    QByteArray data(100, '\0');
    // 100 bytes of a repeating pattern, short of the 524 the record needs.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(0xA0 + i % 16);
    writeall(inifile(), data);
    TKbdSettings s(progdir());
    const TKbdSettings defaults(progdir());
    QString error;
    QStringList reported;
    s.OnIoError = [&](const QString &t) { reported << t; };
    // A short file fails the read, yet the bytes it holds are kept.
    EXPECT_FALSE(s.readconfig(&error));
    EXPECT_EQ(error, "Read beyond end of file");
    EXPECT_EQ(reported, QStringList{"Read beyond end of file"});
    EXPECT_EQ(recordbytes(s).left(100), data);
    EXPECT_EQ(recordbytes(s).mid(100), recordbytes(defaults).mid(100));
    // Byte 516 lies past the file's end, so the port number keeps its default.
    EXPECT_EQ(s.comnumber(), 1);
    // The next save writes a complete record.
    ASSERT_TRUE(s.saveconfig());
    EXPECT_EQ(QFileInfo(inifile()).size(), 524);
}

TEST_F(KbdSettingsTest, LongerFileGivesItsFirst524Bytes)
{
    QByteArray data(600, '\x11');
    data[0] = 0;
    writeall(inifile(), data);
    TKbdSettings s(progdir());
    EXPECT_TRUE(s.readconfig());
    // Bytes past 524 are ignored, and the read counts as a success.
    EXPECT_EQ(recordbytes(s), data.left(524));
}

TEST_F(KbdSettingsTest, SaveMarksTheTitleAndSetsTheCaption)
{
    struct Case {
        QString curfile, caption;
    };
    const Case cases[] = {{"/data/a/show1.kbd", "show1.kbd"}, {"", ""}};
    for (const Case &c : cases) {
        TKbdSettings s(progdir());
        QStringList titles;
        QStringList captions;
        s.OnTitle = [&](const QString &t) { titles << t; };
        s.OnCaption = [&](const QString &t) { captions << t; };
        s.setCurfile(c.curfile);
        ASSERT_TRUE(s.saveconfig());
        // Each save gives these three titles in this order, whether or not a file name is set.
        EXPECT_EQ(titles, (QStringList{"Splash1i", "Splash1j +path_root", "Splash1k"}));
        // The caption is the current file's name without its folder, or empty when no file is set.
        EXPECT_EQ(captions, QStringList{c.caption});
    }
}

TEST_F(KbdSettingsTest, PathsThatDoNotFitWholeAreRefusedNeverCut)
{
    const QString e = QString(QChar(0xE9));   // two bytes in the file-name encoding
    // The limit is 255 bytes of the encoded name: 253 ASCII characters plus one two-byte character
    // fit, 254 plus it do not, and 150 two-byte characters make 300.
    struct Case {
        QString name;
        bool kept;
    };
    const Case cases[] = {
        {QString(255, 'x'), true},
        {QString(256, 'x'), false},
        {QString(253, 'a') + e, true},    // 255 bytes
        {QString(254, 'a') + e, false},   // 256 bytes: not cut inside the character either
        {e.repeated(150), false},         // 300 bytes in 150 characters
        {QString(), true},
    };
    for (const Case &c : cases) {
        TKbdSettings s(progdir());
        // Known values are set first, so a refused setter shows up as unchanged bytes.
        ASSERT_TRUE(s.setCurfile("/data/before.bin"));
        ASSERT_TRUE(s.setLastdir("/data/"));
        const auto before = s.bytes;
        EXPECT_EQ(TKbdSettings::fitspath(c.name), c.kept) << c.name.size();
        EXPECT_EQ(s.setCurfile(c.name), c.kept) << c.name.size();
        EXPECT_EQ(s.setLastdir(c.name), c.kept) << c.name.size();
        if (c.kept) {
            EXPECT_EQ(s.curfile(), c.name);
            EXPECT_EQ(s.lastdir(), c.name);
            // Byte 256 holds the encoded length, which is 255 for both long names that are kept.
            EXPECT_EQ(s.bytes[256], QFile::encodeName(c.name).size());
        } else {
            EXPECT_EQ(s.bytes, before) << c.name.size();
        }
    }
    // A program folder too long to hold leaves the folder field empty.
    const TKbdSettings deep(QStringLiteral("/") + QString(300, 'd') + QStringLiteral("/"));
    EXPECT_EQ(deep.lastdir(), QString());
    EXPECT_EQ(toolongerror("/a/b.bin"), "Name too long to be kept (more than 255 bytes): /a/b.bin");
}

TEST_F(KbdSettingsTest, FolderThatIsAFileGivesTheErrorText)
{
    writeall(dir.path() + "/plain", "x");
    // The program folder names a plain file, so the record path cannot exist.
    TKbdSettings s(dir.path() + "/plain/");
    QString error;
    bool captioned = false;
    s.OnCaption = [&](const QString &) { captioned = true; };
    EXPECT_FALSE(s.saveconfig(&error));
    EXPECT_EQ(error, "File not found");
    // A failed save does not set the caption.
    EXPECT_FALSE(captioned);
}

TEST_F(KbdSettingsTest, UnwritableFolderKeepsThePreviousFileByteForByte)
{
    TKbdSettings s(progdir());
    s.setCurfile("/data/old.kbd");
    ASSERT_TRUE(s.saveconfig());
    const QByteArray previous = readall(inifile());

    // TUnwritable keeps the folder unwritable while it lives, and ok is false when it cannot do
    // so; locked.reset() comes before the folder is listed.
    std::optional<TUnwritable> locked(std::in_place, dir.path());
    if (!locked->ok) {
        locked.reset();
        GTEST_SKIP() << "no way to make a folder unwritable here";
    }

    s.setCurfile("/data/new.kbd");
    QString error;
    EXPECT_FALSE(s.saveconfig(&error));
    EXPECT_EQ(error, "File access denied");
    // The old bytes must be left exactly as they were.
    EXPECT_EQ(readall(inifile()), previous);

    locked.reset();
    // No file from the failed save is left beside the record.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"za422rid.ini"});
}

TEST_F(KbdSettingsTest, FailedWriteKeepsThePreviousFileByteForByte)
{
    TKbdSettings s(progdir());
    s.setCurfile("/data/old.kbd");
    ASSERT_TRUE(s.saveconfig());
    const QByteArray previous = readall(inifile());

    s.setCurfile("/data/new.kbd");
    QString error;
    bool saved = true;
    {
        // A file-size limit below the record size makes the write fail, for root too.
        TFileSizeLimit limit(100);
        ASSERT_TRUE(limit.ok);
        // The limit is lifted at the end of the block, before the file is read back.
        saved = s.saveconfig(&error);
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "Disk full");
    EXPECT_EQ(readall(inifile()), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"za422rid.ini"});
}

// Whatever is under the record's name that is no regular file: never waited in, never
// read as a record, never replaced; said once, with the name.
TEST_F(KbdSettingsTest, ARecordThatIsNoRegularFileKeepsTheDefaultsAndIsLeftAlone)
{
    struct Case {
        const char *name;
        std::function<bool()> make;
    };
    // Declared outside the case lambdas, so the FIFO stays watched through the reads and saves of
    // its case.
    std::unique_ptr<TFifoWatch> fifo;
    // A device node for the link case; an empty path makes that case's make return false.
    const TOwnDevice device;
    const Case cases[] = {
        {"FIFO", [&] { fifo = std::make_unique<TFifoWatch>(inifile()); return fifo->made; }},
        {"folder", [&] { return QDir(dir.path()).mkdir("za422rid.ini"); }},
        // The test's own device: should a save go through the link, no system device is lost.
        {"link to a device", [&] { return !device.path.isEmpty() && QFile::link(device.path, inifile()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left under the record's name.
        QFile::remove(inifile());
        QDir(dir.path()).rmdir("za422rid.ini");
        fifo.reset();
        ASSERT_TRUE(c.make());
        const QFileInfo before(inifile());
        TKbdSettings s(progdir());
        QStringList reported;
        s.OnIoError = [&](const QString &t) { reported << t; };
        const TKbdSettings defaults(progdir());
        QString error;
        // The read fails with the record's name in the text and keeps every default byte.
        EXPECT_FALSE(s.readconfig(&error));
        const QString text = inifile() + " is not a regular file";
        EXPECT_EQ(error, text);
        EXPECT_EQ(s.bytes, defaults.bytes);
        EXPECT_TRUE(s.notregular());

        // Every save of the run is refused; only the read said so.
        s.setComnumber(3);
        for (int i = 0; i < 2; ++i) {
            error.clear();
            EXPECT_FALSE(s.saveconfig(&error));
            EXPECT_EQ(error, text);
        }
        EXPECT_EQ(reported, QStringList{text});
        if (fifo) {
            EXPECT_FALSE(fifo->released);
            EXPECT_TRUE(fifo->stillfifo());
        }
        const QFileInfo after(inifile());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        // Nothing was written through the link, so the device is still not a regular file.
        EXPECT_FALSE(QFileInfo(device.path).isFile());
        // QDir::System brings FIFOs and links to devices into the listing, so only the record's
        // name may appear.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{"za422rid.ini"});

        // Once a regular file is there again, saves write it.
        QFile::remove(inifile());
        QDir(dir.path()).rmdir("za422rid.ini");
        fifo.reset();
        // A successful save clears notregular.
        EXPECT_TRUE(s.saveconfig());
        EXPECT_FALSE(s.notregular());
        EXPECT_EQ(readall(inifile()), recordbytes(s));
    }
}

TEST(KbdSettings, ErrorTexts)
{
    // Known errno values map to fixed texts; any other value gives "I/O error" followed by its
    // number.
    EXPECT_EQ(ioerrortext(ENOENT), "File not found");
    EXPECT_EQ(ioerrortext(EACCES), "File access denied");
    EXPECT_EQ(ioerrortext(ENOSPC), "Disk full");
    EXPECT_EQ(ioerrortext(EIO), "I/O error 5");
}

} // namespace
