/*
 * Tests loading and saving download.ini in the folder the state is built with, and switching
 * product rows. The file is checked as raw bytes: a length-prefixed folder string at offset 0,
 * five little-endian 32-bit values from offset 256, and twenty 256-byte folder slots from offset
 * 276, so 276 + 20 × 256 = 5396 bytes in all. Failures reach the recording view as message boxes
 * whose text carries the I/O error number. After a failed load the settings in memory must be
 * unchanged, and after a failed save the file on disk must be.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "downloadmodel.h"
#include "products.h"
#include "recordingview.h"
#include "filesizelimit.h"
#include "foldertools.h"
#include "testfiles.h"

namespace {


// Builds a signed 32-bit value from four bytes, lowest first. The top byte is widened to unsigned
// before its shift, so a set high bit does not overflow an int. For example, FF FF FF FF gives -1.
std::int32_t le32(const QByteArray &b, int ofs)
{
    return std::int32_t(std::uint8_t(b[ofs]) | std::uint8_t(b[ofs + 1]) << 8 | std::uint8_t(b[ofs + 2]) << 16
                        | std::uint32_t(std::uint8_t(b[ofs + 3])) << 24);
}

// Reads a length-prefixed string: the byte at ofs holds the length, at most 255, and that many
// bytes follow it.
QByteArray field(const QByteArray &b, int ofs)
{
    return b.mid(ofs + 1, std::uint8_t(b[ofs]));
}

// Members are built in declaration order. The temporary folder exists before exedir, with its
// trailing slash, is taken from it, and the state is complete before the model gets it.
struct SettingsFixture : ::testing::Test {
    QTemporaryDir dir;
    QString exedir = dir.path() + QLatin1Char('/');
    TDownloadState state{exedir};
    TRecordingView view;
    TDownloadModel model{state, view};
};

TEST_F(SettingsFixture, FirstStartWritesTheDefaults)
{
    ASSERT_TRUE(model.loadSettings());
    const QByteArray b = readFile(exedir + "download.ini");
    ASSERT_EQ(b.size(), 5396);
    const QByteArray ed = QFile::encodeName(exedir);
    EXPECT_EQ(field(b, 0), ed);
    // Every one of the twenty slots starts as the program's own folder, encoded as the file system
    // encodes names.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(field(b, 276 + 256 * i), ed) << "slot " << i;
    EXPECT_EQ(le32(b, 256), 0);
    EXPECT_EQ(le32(b, 260), 1);
    EXPECT_EQ(le32(b, 264), 128);
    EXPECT_EQ(le32(b, 268), 120);
    // This field must read as -1, which le32 gives only because it keeps the sign of the top byte.
    EXPECT_EQ(le32(b, 272), -1);
    // A first start is not an error, so no box is shown.
    EXPECT_TRUE(view.boxes.isEmpty());
}

TEST_F(SettingsFixture, ReadsTheFileOverTheDefaults)
{
    // A second settings object with other values is saved first, and loadSettings must then take
    // every byte from that file.
    TDownloadSettings other(exedir);
    other.setComport(7);
    other.setPagesize(512);
    other.setPagecount(64);
    other.setCurdir("/x/y/");
    other.setProddir(19, "/slot19/");
    // The very last byte of the file, at the end of slot 19, catches a load that stops short of
    // the full 5396 bytes.
    other.bytes[5395] = 0xAB;
    ASSERT_TRUE(other.saveconfig(-1));

    ASSERT_TRUE(model.loadSettings());
    EXPECT_EQ(state.settings.bytes, other.bytes);
    EXPECT_EQ(state.settings.comport(), 7);
    EXPECT_EQ(state.settings.curdir(), "/x/y/");
}

TEST_F(SettingsFixture, ShortFileIsReportedAndReplacesNothing)
{
    QFile f(exedir + "download.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'z'));
    f.close();
    // The 100 bytes are short of the 5396 the layout needs. This is reported with number 100, the
    // number a failed read gets, and the defaults stay in place.
    EXPECT_FALSE(model.loadSettings());
    EXPECT_EQ(view.boxes, QStringList{"I/O error 100"});
    EXPECT_EQ(state.settings.pagesize(), 128);
    EXPECT_EQ(state.settings.curdir(), exedir);
}

TEST_F(SettingsFixture, UnwritableFolderIsReported)
{
    // The state points at a folder that does not exist, so the save cannot create its file. Only
    // the prefix of the box text is checked.
    TDownloadState nowhere(exedir + "missing/folder/");
    TDownloadModel m(nowhere, view);
    EXPECT_FALSE(m.saveconfig());
    ASSERT_EQ(view.boxes.size(), 1);
    EXPECT_TRUE(view.boxes[0].startsWith("I/O error "));
}

TEST_F(SettingsFixture, FolderNobodyMayWriteToIsAccessDenied)
{
    bool saved = true;
    {
        // The lock lives only inside this block, so it has ended before the checks below run.
        TUnwritableFolder locked(dir.path());
        if (!locked.ok)
            GTEST_SKIP() << "no way to make a folder unwritable here";
        saved = model.saveconfig();
    }
    EXPECT_FALSE(saved);
    // A refused access is numbered 5, and no file may have been created.
    EXPECT_EQ(view.boxes, QStringList{"I/O error 5"});
    EXPECT_FALSE(QFile::exists(exedir + "download.ini"));
}

TEST_F(SettingsFixture, WriteCutShortKeepsThePreviousFile)
{
    ASSERT_TRUE(model.saveconfig());
    const QByteArray previous = readFile(exedir + "download.ini");
    state.settings.setPagesize(512);
    bool saved = true;
    {
        // Files are limited to 1000 bytes while this save runs, below the 5396 it writes, so the
        // write is cut short.
        TFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.ok);
        saved = model.saveconfig();
    }
    EXPECT_FALSE(saved);
    // The previous file must survive byte for byte, and no partly written or temporary file may
    // remain beside it.
    EXPECT_EQ(readFile(exedir + "download.ini"), previous);
    EXPECT_EQ(QDir(exedir).entryList(QDir::Files), QStringList{"download.ini"});
}

TEST(ProductTable, ItemsAndGeometry)
{
    const char *items[14] = {"0: TESSEL  Remote Kbd ", "1: Halvo-1Monitor Control  Unit",
                             "2: Rimba-1 Orvel-Link Panel", "3: Sarvik", "4: Parro2", "5: Dulmo2", "6: Kiffa",
                             "7: Vondrik", "8: Skelder", "9: Gorsa", "10:Ulva-5", "11:TESSEL-USB", "12:yyy",
                             "13: Fyrn"};
    // The byte total each row must give as page size times page count. Row 3 gives 256 × 160 =
    // 40960 and row 9 gives 512 × 64 = 32768, as the product change test expects.
    const int bytes[14] = {15360, 15360, 30720, 40960, 30720, 30720, 30720,
                           30720, 30720, 32768, 30720, 30720, 30720, 15360};
    for (int i = 0; i < 14; ++i) {
        EXPECT_STREQ(products[std::size_t(i)].item, items[i]);
        EXPECT_EQ(products[std::size_t(i)].pagesize * products[std::size_t(i)].pagecount, bytes[i]) << i;
    }
}

TEST_F(SettingsFixture, ProductChangeSetsGeometryFolderAndLabels)
{
    ASSERT_TRUE(model.loadSettings());
    state.firmwarefile = "/some/file.bin";
    // Choosing row 3 sets its geometry, sizes the progress bar to the page count, and clears the
    // chosen file and its labels.
    model.productChange(3);
    EXPECT_EQ(state.settings.pagesize(), 256);
    EXPECT_EQ(state.settings.pagecount(), 160);
    EXPECT_EQ(view.barMax, 160);
    EXPECT_TRUE(state.firmwarefile.isEmpty());
    EXPECT_EQ(view.label3, "No Firmware file selected");
    EXPECT_EQ(view.label4, "");
    state.settings.setCurdir("/row3/folder/");   // a file chosen for row 3
    ASSERT_TRUE(model.saveconfig());

    // Row 9 must take its own slot's folder, still the program folder, instead of keeping row 3's.
    model.productChange(9);
    EXPECT_EQ(state.settings.pagesize(), 512);
    EXPECT_EQ(state.settings.pagecount(), 64);
    EXPECT_EQ(view.barMin, 0);
    EXPECT_EQ(view.barMax, 64);
    EXPECT_EQ(state.settings.prodindex(), 9);
    EXPECT_EQ(state.settings.curdir(), exedir);

    // Coming back to row 3 restores the folder that was current when the test left it.
    model.productChange(3);
    EXPECT_EQ(state.settings.curdir(), "/row3/folder/");

    // The file on disk matches memory, so a product change writes the settings, with row 3 as the
    // selected row.
    TDownloadSettings onDisk(exedir);
    ASSERT_TRUE(onDisk.readconfig());
    EXPECT_EQ(onDisk.bytes, state.settings.bytes);
    EXPECT_EQ(onDisk.prodindex(), 3);
}

TEST_F(SettingsFixture, NoRowSelectedKeepsSlotsFolderAndGeometry)
{
    ASSERT_TRUE(model.loadSettings());
    model.productChange(9);
    state.settings.setCurdir("/elsewhere/");
    // A snapshot whose bytes from offset 276 on, the folder slots, are compared afterwards.
    const auto before = state.settings.bytes;

    state.firmwarefile = "/a.bin";
    model.productChange(-1);   // text typed into the list that selects no row
    EXPECT_TRUE(state.firmwarefile.isEmpty());
    EXPECT_EQ(state.settings.prodindex(), -1);
    EXPECT_EQ(state.settings.curdir(), "/elsewhere/");
    EXPECT_EQ(state.settings.pagesize(), 512);
    // The slots are unchanged, so selecting no row writes the current folder into none of them.
    EXPECT_TRUE(std::equal(before.begin() + 276, before.end(), state.settings.bytes.begin() + 276));

    // On disk too every slot still holds the program folder, so /elsewhere/ went into no slot, not
    // even row 9's.
    TDownloadSettings onDisk(exedir);
    ASSERT_TRUE(onDisk.readconfig());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(onDisk.proddir(i), exedir) << "slot " << i;
}

TEST(SettingsStrings, LongPathsAreCutToWholeCharacters)
{
    TDownloadSettings s("/p");
    // A trailing slash is added to the folder given.
    EXPECT_EQ(s.exedir(), "/p/");
    const QString longPath = QString(300, QChar(0x00E9));   // two bytes each in UTF-8
    s.setCurdir(longPath);
    // 300 characters of two UTF-8 bytes each make 600 bytes. The field holds at most 255, and 255
    // would split a character, so it keeps 254 bytes, which is 127 whole characters.
    EXPECT_EQ(s.bytes[0], 254);
    EXPECT_EQ(s.curdir(), QString(127, QChar(0x00E9)));
}

} // namespace
