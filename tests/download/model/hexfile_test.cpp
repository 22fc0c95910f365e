/*
 * Tests the conversion of Intel HEX firmware text into an FF-filled binary image of page size
 * times page count bytes, and the file handling around it. Lines built by rec go either one at a
 * time to writehex, which carries the address base between calls through its segbase argument, or
 * whole to convertHex and makebinfile. makebinfile writes the image under a dated name and moves
 * the HEX file beside it. Bad geometry, damaged records and names too long must leave every file
 * as it was, which snapshot checks. The ChoiceFixture tests drive TDownloadModel through
 * TRecordingView and check the dialog request, boxes and labels it records.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include "downloadmodel.h"
#include "firmwarefiles.h"
#include "recordingview.h"
#include "filesizelimit.h"
#include "foldertools.h"
#include "ioerror.h"
#include "testfiles.h"

namespace {

// One Intel HEX record with its checksum.
QByteArray rec(int type, int address, const QByteArray &data)
{
    // The body is count, address high byte, address low byte, type, then data. For rec(0, 0x10,
    // {1,2,3,4}) that is 04 00 10 00 01 02 03 04.
    QByteArray body;
    // The char casts keep the low eight bits of each value, so only a 16-bit address reaches the
    // record.
    body.append(char(data.size())).append(char(address >> 8)).append(char(address)).append(char(type)).append(data);
    int sum = 0;
    // Bytes are summed as unsigned so that values above 0x7F do not count as negative.
    for (char c : body)
        sum += std::uint8_t(c);
    // The checksum is the two's complement of the byte sum: 0x04+0x10+1+2+3+4 = 0x1E, so the
    // appended byte is 0xE2 and the line reads :0400100001020304E2.
    body.append(char(-sum));
    return ':' + body.toHex().toUpper();
}

// Gives -1 for an empty array, so a missing or empty file never equals an expected byte from 0 to
// 255.
int firstByte(const QByteArray &b) { return b.isEmpty() ? -1 : std::uint8_t(b[0]); }

// Builds bytes from a list of ints; a 0 in the list stays a byte, where a string literal would end
// at it.
QByteArray bytes(std::initializer_list<int> l)
{
    QByteArray b;
    for (int v : l)
        b.append(char(v));
    return b;
}



// Pins what hex() returns for both letter cases and for a G in either position.
TEST(Hex, TwoCharacters)
{
    EXPECT_EQ(hex('f', 'f'), 255);
    EXPECT_EQ(hex('F', 'F'), 255);
    EXPECT_EQ(hex('0', 'a'), 10);
    EXPECT_EQ(hex('G', '0'), 0);
    EXPECT_EQ(hex('1', 'G'), 32);
}

// Each date gives a fixed tag; the tags here are four or five characters long, so no fixed width
// may be assumed.
TEST(Hex, DateTag)
{
    EXPECT_EQ(datehex(QDate(2026, 12, 14)), "1AC14");
    EXPECT_EQ(datehex(QDate(2009, 3, 5)), "9305");
    EXPECT_EQ(datehex(QDate(2015, 10, 1)), "FA01");
}

// Only the exact lower-case names are renamed; upper case or an added digit leaves the name as it
// is.
TEST(Hex, ImageNames)
{
    EXPECT_EQ(imageBaseName("lomeda"), "rimba-1");
    EXPECT_EQ(imageBaseName("dulmo2"), "dulmousb");
    EXPECT_EQ(imageBaseName("holta"), "vondrik");
    EXPECT_EQ(imageBaseName("zendrel"), "ulva-5");
    EXPECT_EQ(imageBaseName("LOMEDA"), "LOMEDA");
    EXPECT_EQ(imageBaseName("lomeda2"), "lomeda2");
    const QDate d(2026, 12, 14);
    // The .hex ending is replaced by -TAG.bin in the same folder. A name that already carries a
    // tag gets a second one.
    EXPECT_EQ(imageFileName("/f/lomeda.hex", d), "/f/rimba-1-1AC14.bin");
    EXPECT_EQ(imageFileName("/f/LOMEDA.hex", d), "/f/LOMEDA-1AC14.bin");
    EXPECT_EQ(imageFileName("/f/rimba-1-1AC14.hex", d), "/f/rimba-1-1AC14-1AC14.bin");
    EXPECT_EQ(movedHexFileName("/f/rimba-1-1AC14.bin"), "/f/rimba-1-1AC14.hex");
    // The number goes before .bin; a dot in the folder name does not count as the extension.
    EXPECT_EQ(numberedImageFileName("/f/x-1AC14.bin", 2), "/f/x-1AC14-2.bin");
    EXPECT_EQ(numberedImageFileName("/f.d/x-1AC14.bin", 13), "/f.d/x-1AC14-13.bin");
    // Never cut: a cut name is another file.
    const QString deep = QString(300, 'a') + "/x.hex";
    // A 300-character folder gives an image name longer than one name may be; imageFileName keeps
    // it whole, and pathFits is what turns it down.
    EXPECT_EQ(imageFileName(deep, d), QString(300, 'a') + "/x-1AC14.bin");
    EXPECT_FALSE(pathFits(imageFileName(deep, d)));
    // pathFits counts UTF-8 bytes against 255: "/" plus 254 letters makes 255 and fits, plus 255
    // letters makes 256 and does not, and 200 two-byte characters make 401.
    EXPECT_TRUE(pathFits("/" + QString(254, 'a')));
    EXPECT_FALSE(pathFits("/" + QString(255, 'a')));
    EXPECT_FALSE(pathFits("/" + QString(200, QChar(0xE9))));   // 401 bytes of UTF-8
}

TEST(Hex, DefaultNamesPerProduct)
{
    // The flag picks a wildcard .bin pattern or one .hex name; product -1, meaning none chosen,
    // gives an empty name.
    EXPECT_EQ(defaultFirmwareName(0, false), "TESSEL*.bin");
    EXPECT_EQ(defaultFirmwareName(0, true), "TESSEL.hex");
    EXPECT_EQ(defaultFirmwareName(10, true), "zendrel.hex");
    EXPECT_EQ(defaultFirmwareName(13, false), "fyrn*.bin");
    EXPECT_EQ(defaultFirmwareName(-1, false), "");
}

TEST(Hex, ImageSizeByPageSize)
{
    // Each size is pagesize × pagecount, e.g. 256 × 160 = 40960 and 512 × 64 = 32768.
    struct Case { int pagesize, pagecount, size; } cases[] = {
        {128, 120, 15360}, {256, 120, 30720}, {256, 160, 40960}, {512, 64, 32768}};
    for (const auto &c : cases) {
        QByteArray image;
        // :00000001FF is the Intel HEX end-of-file record. With no data, every byte stays FF.
        ASSERT_TRUE(convertHex(":00000001FF", c.pagesize, c.pagecount, image));
        EXPECT_EQ(image, QByteArray(c.size, char(0xFF))) << c.pagesize;
    }
}

// Lines applied one after the other to an image of the given size; the expected
// image is the FF image with `expect` at `at` and the size `size`.
TEST(Hex, GoodLines)
{
    // size equals imageSize in every case, which shows that writehex never grows or shrinks the
    // image. expect is written at `at`, and an empty expect means nothing changes.
    struct Case {
        const char *what;
        int imageSize;
        QList<QByteArray> lines;
        int at;
        QByteArray expect;
        int size;
    } cases[] = {
        {"data", 256, {rec(0, 0x10, bytes({1, 2, 3, 4}))}, 0x10, bytes({1, 2, 3, 4}), 256},
        {"segment 1000", 0x10100, {rec(2, 0, bytes({0x10, 0x00})), rec(0, 0x20, bytes({9}))}, 0x10020, bytes({9}), 0x10100},
        {"segment 1234 uses the first byte only", 0x12100,
         {rec(2, 0, bytes({0x12, 0x34})), rec(0, 0x20, bytes({7}))}, 0x12020, bytes({7}), 0x12100},
        {"end of file in the middle reads on", 256,
         {rec(0, 0, bytes({1})), rec(1, 0, {}), rec(0, 1, bytes({2}))}, 0, bytes({1, 2}), 256},
        {"other types ignored", 256,
         {rec(4, 0, bytes({0x00, 0x00})), rec(3, 0, bytes({1, 2, 3, 4})), rec(5, 0, bytes({1, 2, 3, 4})),
          rec(0, 4, bytes({5}))}, 4, bytes({5}), 256},
        {"last byte of the image", 256, {rec(0, 255, bytes({1}))}, 255, bytes({1}), 256},
        {"no data beyond the image", 256, {rec(0, 0x4000, {})}, 0, {}, 256},
        {"lower-case hex", 256, {rec(0, 0xAB, bytes({0xCD, 0xEF})).toLower()}, 0xAB, bytes({0xCD, 0xEF}), 256},
        {"long record read whole", 512, {rec(0, 0, QByteArray(255, char(0x5A)))}, 0, QByteArray(255, char(0x5A)), 512},
        {"linear address 0000 after a segment sets the base to 0", 256,
         {rec(2, 0, bytes({0x10, 0x00})), rec(4, 0, bytes({0x00, 0x00})), rec(0, 0x10, bytes({1, 2}))}, 0x10,
         bytes({1, 2}), 256},
        {"a segment after a linear address replaces it", 0x1100,
         {rec(4, 0, bytes({0x00, 0x00})), rec(2, 0, bytes({0x01, 0x00})), rec(0, 0x10, bytes({3}))}, 0x1010,
         bytes({3}), 0x1100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray image(c.imageSize, char(0xFF));
        // segbase lives across the lines of a case: segment 1000 gives base 0x10000, so data at
        // 0x20 lands at 0x10020. Segment 1234 gives 0x12020, because its low byte 34 is ignored.
        int segbase = 0;
        // An empty string means the line was taken; anything else is the reason for refusing it.
        for (const QByteArray &l : c.lines)
            ASSERT_EQ(writehex(image, l, segbase), QString());
        QByteArray want(c.imageSize, char(0xFF));
        // With an empty expect, replace leaves want unchanged, as for the zero-length record at
        // 0x4000.
        want.resize(c.size);
        want.replace(c.at, c.expect.size(), c.expect);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image, want);
    }
}

// Records that would give an image other than the file describes: the last line
// of each case is refused and the image is left as it was.
TEST(Hex, LinesThatWouldMakeAWrongImage)
{
    // reason is a substring looked for in the refusal text, not the whole message.
    struct Case {
        const char *what;
        QList<QByteArray> lines;
        const char *reason;
    } cases[] = {
        {"upper address bits", {rec(4, 0, bytes({0x00, 0x01}))}, "extended linear address 0001"},
        {"data beyond the image", {rec(0, 0x4000, bytes({1}))}, "data at address 4000 lie beyond the image"},
        {"data running past the end", {rec(0, 254, bytes({1, 2, 3, 4}))}, "beyond the image of 256 bytes"},
        {"data from the last byte on", {rec(0, 255, bytes({1, 2}))}, "beyond the image"},
        {"segment base beyond the image", {rec(2, 0, bytes({0x01, 0x00})), rec(0, 0, bytes({1}))},
         "data at address 1000 lie beyond"},
        {"linear address record without its address", {rec(4, 0, {})}, "length 0, not 2"},
        {"linear address record of three bytes", {rec(4, 0, bytes({0, 0, 0}))}, "length 3, not 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray image(256, char(0xFF));
        int segbase = 0;
        // Every line but the last must be taken, so the refusal belongs to the final record. In
        // the segment case, 0100 sets base 0x1000, and data at 0 then lands past the 256-byte
        // image.
        for (qsizetype i = 0; i + 1 < c.lines.size(); ++i)
            ASSERT_EQ(writehex(image, c.lines[i], segbase), QString());
        // The segbase left by the earlier lines is passed on, as a real file would carry it.
        const QString why = writehex(image, c.lines.last(), segbase);
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        // The image stays all FF, so no part of a refused record is written; for example, bytes
        // 254 and 255 stay FF for a record running past the end.
        EXPECT_EQ(image, QByteArray(256, char(0xFF)));
    }
}

TEST(Hex, EachConversionStartsFromBaseZero)
{
    // This text ends with base 0x10000 from its segment record and mixes blank lines with \r\n
    // endings.
    const QByteArray text = rec(0, 0, bytes({1})) + "\r\n\r\n" + rec(2, 0, bytes({0x10, 0})) + "\r\n"
                            + rec(1, 0, {}) + "\r\n";
    QByteArray image;
    ASSERT_TRUE(convertHex(text, 128, 120, image));
    // If the base carried into this call, address 2 would land at 0x10002, beyond the 15360-byte
    // image; it lands at 2. Byte 0 being FF again shows the image was built anew, not written over
    // the old one.
    ASSERT_TRUE(convertHex(rec(0, 2, bytes({3})) + "\n" + rec(1, 0, {}), 128, 120, image));
    EXPECT_EQ(std::uint8_t(image[2]), 3);
    EXPECT_EQ(std::uint8_t(image[0]), 0xFF);
}

// Each test gets its own temporary folder, removed with the fixture; path names a file inside it.
struct FileFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString &n) const { return dir.filePath(n); }
};

// Files that mix segment (02) and linear (04) address records: each one replaces the
// base the one before set. The images are those srec_cat makes of the same files
// (-intel, filled with FF over the 30720 bytes of 120 pages of 256).
TEST_F(FileFixture, MixedAddressRecordsGiveSrecCatsImage)
{
    // A run of bytes placed at `at` in the 30720-byte FF image.
    struct Run {
        int at;
        QByteArray data;
    };
    struct Case {
        const char *what;
        QList<QByteArray> lines;
        QList<Run> image;
    } cases[] = {
        {"segment 0200, then linear 0000",
         {rec(2, 0, bytes({0x02, 0x00})), rec(0, 0x0100, bytes({0x11, 0x12})), rec(4, 0, bytes({0x00, 0x00})),
          rec(0, 0x08F0, bytes({0x21, 0x22, 0x23}))},
         {{0x08F0, bytes({0x21, 0x22, 0x23})}, {0x2100, bytes({0x11, 0x12})}}},
        {"linear 0000, then segment 0100",
         {rec(4, 0, bytes({0x00, 0x00})), rec(0, 0x10, bytes({0x31})), rec(2, 0, bytes({0x01, 0x00})),
          rec(0, 0x10, bytes({0x32}))},
         {{0x10, bytes({0x31})}, {0x1010, bytes({0x32})}}},
        {"segment, linear, segment",
         {rec(2, 0, bytes({0x03, 0x00})), rec(0, 0, bytes({0x41})), rec(4, 0, bytes({0x00, 0x00})),
          rec(0, 0, bytes({0x42})), rec(2, 0, bytes({0x04, 0x00})), rec(0, 1, bytes({0x43}))},
         {{0, bytes({0x42})}, {0x3000, bytes({0x41})}, {0x4001, bytes({0x43})}}},
        {"segment records alone, as before",
         {rec(2, 0, bytes({0x01, 0x00})), rec(0, 0x20, bytes({0x51, 0x52})), rec(2, 0, bytes({0x00, 0x00})),
          rec(0, 0x20, bytes({0x53}))},
         {{0x20, bytes({0x53})}, {0x1020, bytes({0x51, 0x52})}}},
    };
    // In the first case, segment 0200 gives base 0x2000, so data at 0x0100 lands at 0x2100. Linear
    // 0000 then sets the base to 0, and data at 0x08F0 stays at 0x08F0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString hexName = folder.filePath("fw.hex");
        // The end record and an empty element are appended, so the joined text ends with \r\n
        // after the end record.
        writeFile(hexName, (c.lines + QList<QByteArray>{rec(1, 0, {}), {}}).join("\r\n"));
        TIoError e;
        QString made;
        // The name made is read back from makebinfile, not assumed from the name passed in.
        ASSERT_TRUE(makebinfile(hexName, folder.filePath("fw-1AC14.bin"), 256, 120, &e, &made))
            << e.text.toStdString();
        QByteArray want(30720, char(0xFF));
        for (const Run &r : c.image)
            want.replace(r.at, r.data.size(), r.data);
        EXPECT_EQ(readFile(made), want);
    }
}

// The HEX file is read a line at a time, whatever its size: a file far over what is read
// whole, of lines that straddle every read, converts as its records say.
TEST_F(FileFixture, LargeFileConvertsLineByLine)
{
    // The final image, fixed by seed 7. Odd passes write other random images, each seeded by its
    // pass number.
    const QByteArray last = randomBytes(30720, 7);
    QByteArray text;
    // Every pass writes all 30720 bytes, so the result is the image of the last pass. The loop
    // breaks only after an even pass, and only once the text is over 3 MiB, so that last pass
    // wrote `last`.
    for (int pass = 1;; ++pass) {
        const QByteArray image = pass % 2 ? randomBytes(30720, unsigned(pass)) : last;
        for (int a = 0; a < image.size();) {
            // On pass 1, a = 0 gives (0+1)%32, so a record of 2 bytes, and a = 8 gives 3 bytes.
            // The same address gets another length on the next pass, so record ends fall in new
            // places.
            const int n = 1 + (a / 7 + pass) % 32;   // records of 1 to 32 bytes
            // Addresses divisible by 3 end in \n and the others in \r\n, so both endings reach the
            // reader.
            text += rec(0, a, image.mid(a, n)) + (a % 3 ? "\r\n" : "\n");
            a += n;
        }
        if (pass % 2 == 0 && text.size() > 3 << 20)
            break;
    }
    text += rec(1, 0, {}) + "\n";
    // Checks that the text really has the size this test depends on.
    ASSERT_GT(text.size(), 2 * (1 << 20));
    writeFile(path("big.hex"), text);
    TIoError e;
    QString made;
    ASSERT_TRUE(makebinfile(path("big.hex"), path("big-1AC14.bin"), 256, 120, &e, &made)) << e.text.toStdString();
    EXPECT_EQ(readFile(made), last);
    // The moved HEX file must hold exactly the text written, so the move neither rewrites nor cuts
    // it.
    EXPECT_EQ(readFile(path("big-1AC14.hex")), text);
}

TEST_F(FileFixture, ConversionWritesTheImageAndMovesTheHexFile)
{
    const QString hexName = path("lomeda.hex");
    // imageFileName renames lomeda through imageBaseName and adds the tag of this date.
    const QString image = imageFileName(hexName, QDate(2026, 12, 14));
    writeFile(hexName, rec(0, 0, bytes({0xA1, 0xA2})) + "\n" + rec(1, 0, {}) + "\n");

    TIoError e;
    QString made;
    ASSERT_TRUE(makebinfile(hexName, image, 256, 120, &e, &made)) << e.text.toStdString();
    EXPECT_EQ(made, path("rimba-1-1AC14.bin"));
    QByteArray want(30720, char(0xFF));
    want[0] = char(0xA1);
    want[1] = char(0xA2);
    EXPECT_EQ(readFile(path("rimba-1-1AC14.bin")), want);
    // The HEX file is gone from its old name and sits beside the image with the same base name and
    // .hex.
    EXPECT_FALSE(QFile::exists(hexName));
    // :02000000A1A2 is the start of the data record written above, so the moved file is that same
    // text.
    EXPECT_TRUE(readFile(path("rimba-1-1AC14.hex")).startsWith(":02000000A1A2"));
}

// A file of the user's under the dated name (image or HEX) is never replaced: the
// next free name of the series takes both.
TEST_F(FileFixture, TakenNamesAreNeverReplaced)
{
    // taken lists files present before the conversion; a leading '@' plants a dangling symbolic
    // link under the rest of the name.
    struct Case {
        const char *what;
        QStringList taken;
        const char *made;
    } cases[] = {
        {"image and HEX of an earlier conversion", {"fw-1AC14.bin", "fw-1AC14.hex"}, "fw-1AC14-2.bin"},
        {"only the HEX", {"fw-1AC14.hex"}, "fw-1AC14-2.bin"},
        {"only the image", {"fw-1AC14.bin"}, "fw-1AC14-2.bin"},
        {"the second taken too", {"fw-1AC14.bin", "fw-1AC14.hex", "fw-1AC14-2.hex"}, "fw-1AC14-3.bin"},
        {"a dangling link", {"@fw-1AC14.bin"}, "fw-1AC14-2.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        auto at = [&](const QString &n) { return folder.filePath(n); };
        for (const QString &n : c.taken) {
            // QFile::exists follows links, so it reports a dangling one as absent; this case shows
            // such a name is still skipped.
            if (n.startsWith('@'))
                ASSERT_EQ(::symlink("nowhere", QFile::encodeName(at(n.mid(1))).constData()), 0);
            else
                writeFile(at(n), "user's " + n.toLatin1());
        }
        const QString hexName = at("fw.hex");
        writeFile(hexName, rec(0, 0, bytes({0x5A})) + "\n" + rec(1, 0, {}) + "\n");
        // The snapshot taken before is compared, after the new image and moved HEX are taken out,
        // with what is there afterwards.
        const auto before = snapshot(folder.path());

        TIoError e;
        QString made;
        ASSERT_TRUE(makebinfile(hexName, at("fw-1AC14.bin"), 128, 120, &e, &made)) << e.text.toStdString();
        EXPECT_EQ(made, at(c.made));
        auto after = snapshot(folder.path());
        // take removes the two new entries, so the remaining map holds only files that were there
        // before.
        EXPECT_EQ(firstByte(after.take(QFileInfo(made).fileName())), 0x5A);
        EXPECT_TRUE(after.take(QFileInfo(movedHexFileName(made)).fileName()).startsWith(":01000000"));
        auto untouched = before;
        // fw.hex is the one file expected to be gone, since it was moved.
        untouched.remove("fw.hex");
        EXPECT_EQ(after, untouched);   // every file of the user's as it was
    }
}

// Geometries a damaged settings file may hold: no image is made of them.
TEST_F(FileFixture, GeometryThatCannotBeTransferredIsRefused)
{
    // The cases are zero, negative, very large and unsupported sizes; 512 × 0x40000000 is 2^39
    // bytes, more than any int holds.
    struct Case { int pagesize, pagecount; } cases[] = {
        {512, 0x40000000}, {256, 0}, {256, -1}, {-256, 120}, {4096, 16}, {128, 1000000}, {0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pagesize << " x " << c.pagecount);
        const QString hexName = path("fw.hex");
        writeFile(hexName, rec(0, 0, bytes({1})) + "\n" + rec(1, 0, {}) + "\n");
        const auto before = snapshot(dir.path());
        TIoError e;
        EXPECT_FALSE(makebinfile(hexName, path("fw-1AC14.bin"), c.pagesize, c.pagecount, &e));
        EXPECT_EQ(e.text, "Select Product");
        EXPECT_TRUE(e.detail.contains("cannot be transferred")) << e.detail.toStdString();
        EXPECT_EQ(snapshot(dir.path()), before);
        // image starts non-empty, so the check below shows that a refusal clears it.
        QByteArray image("x");
        EXPECT_FALSE(convertHex(rec(1, 0, {}), c.pagesize, c.pagecount, image));
        EXPECT_TRUE(image.isEmpty());
    }
}

TEST_F(FileFixture, DamagedRecordsAreRefusedWithTheirLine)
{
    QByteArray badSum = rec(0, 0, bytes({1, 2}));
    // The last checksum digit is set to one that surely differs from the one there.
    badSum[badSum.size() - 1] = badSum.endsWith('0') ? '1' : '0';
    QByteArray nonHex = rec(0, 0, bytes({1, 2}));
    // Index 10 falls in the data field: ':' is at 0, count at 1–2, address at 3–6, type at 7–8 and
    // data from 9.
    nonHex[10] = 'X';
    QByteArray longCount = rec(0, 0, bytes({1, 2}));
    // The count field now says 04, but only two data bytes follow.
    longCount[2] = '4';   // count 04 for two data bytes
    // The line without its leading ':'.
    QByteArray noStart = rec(0, 0, bytes({1, 2})).mid(1);

    // line 1 good, line 2 empty, line 3 good, line 4 the case's, line 5 the end record
    struct Case {
        const char *what;
        QByteArray line;
        const char *reason;
        // false only for the case whose point is a file ending without an end record.
        bool endRecord = true;
    } cases[] = {
        {"bad checksum", badSum, "checksum"},
        {"non-hex character", nonHex, "not hexadecimal"},
        {"count longer than the line", longCount, "data count"},
        {"no start code", noStart, "start code"},
        {"too short", ":0000", "too short"},
        {"upper address bits", rec(4, 0, bytes({0x00, 0x02})), "extended linear address 0002"},
        {"data beyond the image", rec(0, 0x8000, bytes({1})), "beyond the image of 30720 bytes"},
        {"data past its end", rec(0, 30718, bytes({1, 2, 3})), "beyond the image"},
        {"cut short: no end record", rec(0, 2, bytes({3})), "without an end-of-file record", false},
        {"longer than any record", ':' + QByteArray(100000, '0'), "longer than"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString hexName = path("fw.hex");
        const QString image = path("fw-1AC14.bin");
        writeFile(hexName, rec(0, 0, bytes({1})) + "\n\n" + rec(0, 1, bytes({2})) + "\n" + c.line + "\n"
                               + (c.endRecord ? rec(1, 0, {}) + "\n" : QByteArray()));
        TIoError e;
        EXPECT_FALSE(makebinfile(hexName, image, 256, 120, &e));
        EXPECT_TRUE(e.text.contains("line 4")) << e.text.toStdString();
        EXPECT_TRUE(e.text.contains(c.reason)) << e.text.toStdString();
        EXPECT_TRUE(e.text.contains("No image was written")) << e.text.toStdString();
        EXPECT_TRUE(e.text.contains(QDir::toNativeSeparators(hexName))) << e.text.toStdString();
        // A damaged record leaves no image, no moved HEX file, and the HEX file under its own
        // name.
        EXPECT_FALSE(QFile::exists(image));
        EXPECT_FALSE(QFile::exists(path("fw-1AC14.hex")));
        EXPECT_TRUE(QFile::exists(hexName));
    }
}

TEST_F(FileFixture, EmptyHexFileIsRefused)
{
    writeFile(path("fw.hex"), "");
    TIoError e;
    EXPECT_FALSE(makebinfile(path("fw.hex"), path("fw-1AC14.bin"), 256, 120, &e));
    EXPECT_TRUE(e.text.contains("line 1: the file ends here without an end-of-file record")) << e.text.toStdString();
    // Only the HEX file remains; no image or partial file was created.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"fw.hex"});
}

TEST_F(FileFixture, ImageWriteCutShortIsRefusedAndKeepsTheOldImage)
{
    // A cut image must never pass for firmware: the old one stays, the HEX file is not moved.
    const QString hexName = path("fw.hex");
    const QString image = path("fw-1AC14.bin");
    writeFile(hexName, rec(0, 0, bytes({1, 2})) + "\n" + rec(1, 0, {}) + "\n");
    // An earlier image sits under the target name to show that a failed write leaves it unchanged.
    writeFile(image, "old image");
    TIoError e;
    bool made = true;
    {
        // The 128 × 120 = 15360-byte image is larger than the 4096 passed to TFileSizeLimit. The
        // block ends the limit before the checks read any file.
        TFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok);
        made = makebinfile(hexName, image, 128, 120, &e);
    }
    EXPECT_FALSE(made);
    EXPECT_TRUE(e.text.startsWith("I/O error ")) << e.text.toStdString();
    EXPECT_EQ(readFile(image), "old image");
    EXPECT_TRUE(QFile::exists(hexName));
    EXPECT_FALSE(QFile::exists(path("fw-1AC14.hex")));
    // No temporary or partial file remains beside the two.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"fw-1AC14.bin", "fw.hex"}));
}

TEST_F(FileFixture, MissingHexFileIsAnIoError)
{
    TIoError e;
    EXPECT_FALSE(makebinfile(path("none.hex"), path("none-1.bin"), 256, 120, &e));
    // 2 is the code for a missing file.
    EXPECT_EQ(e.text, "I/O error 2");
    EXPECT_FALSE(QFile::exists(path("none-1.bin")));
}

// The numbers are the DOS error codes: 2 file not found, 5 access denied.
TEST(IoError, NumbersFollowTheDosCodes)
{
    // Each case maps a Qt file error plus an errno to the text expected.
    struct Case { QFileDevice::FileError error; int err; const char *text; } cases[] = {
        {QFileDevice::OpenError, ENOENT, "I/O error 2"},   {QFileDevice::OpenError, ENOTDIR, "I/O error 2"},
        {QFileDevice::OpenError, EACCES, "I/O error 5"},   {QFileDevice::OpenError, EPERM, "I/O error 5"},
        {QFileDevice::OpenError, EROFS, "I/O error 5"},    {QFileDevice::RenameError, EACCES, "I/O error 5"},
        {QFileDevice::PermissionsError, 0, "I/O error 5"}, {QFileDevice::ReadError, 0, "I/O error 100"},
        {QFileDevice::WriteError, EFBIG, "I/O error 101"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ioError(c.error, "/nowhere/f", "why", c.err).text, c.text) << c.error << " " << c.err;
}

TEST_F(FileFixture, UnwritableFolderIsAccessDenied)
{
    const QString hexName = path("fw.hex");
    writeFile(hexName, rec(0, 0, bytes({1})) + "\n" + rec(1, 0, {}) + "\n");
    TIoError e;
    bool made = true;
    {
        // Where the folder cannot be locked, the test is skipped, not failed.
        TUnwritableFolder locked(dir.path());
        if (!locked.ok)
            GTEST_SKIP() << "no way to make a folder unwritable here";
        made = makebinfile(hexName, path("fw-1AC14.bin"), 256, 120, &e);
    }
    EXPECT_FALSE(made);
    EXPECT_EQ(e.text, "I/O error 5");
    // Nothing new appears in the folder, not even a partial image.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"fw.hex"});
}

TEST_F(FileFixture, TestFileReplacesAPlantedLink)
{
    // TMPDIR is kept so it can be restored; testFileName is expected to point into the folder set
    // here.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    const QString victim = path("victim");
    writeFile(victim, "keep me");
    // test.bin is planted as a link to victim, so writing through the link would change victim.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path("test.bin")).constData()), 0);

    EXPECT_EQ(testFileName(), path("test.bin"));
    TIoError e;
    EXPECT_TRUE(stestfile(&e)) << e.text.toStdString() << e.detail.toStdString();
    // TMPDIR is restored before the ASSERTs below, which end the test early and would leave it
    // pointing at a folder soon removed.
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);

    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_FALSE(QFileInfo(path("test.bin")).isSymLink());
    const QByteArray t = readFile(path("test.bin"));
    // 17152 bytes, each equal to its index modulo 256, so the pattern repeats 67 times.
    ASSERT_EQ(t.size(), 17152);
    for (int i = 0; i < t.size(); ++i)
        ASSERT_EQ(std::uint8_t(t[i]), i % 256) << i;
}

// Members are built in declaration order, so state and view exist before model, which is given
// both.
struct ChoiceFixture : FileFixture {
    TDownloadState state{dir.path()};
    TRecordingView view;
    TDownloadModel model{state, view};
};

TEST_F(ChoiceFixture, DialogProposesTheProductsDefaultName)
{
    // The dialog returns an empty name, as a cancelled dialog does.
    view.onOpen = [](const TFileDialogRequest &) { return QString(); };
    // With no product chosen yet, the proposed name is empty.
    model.SelProgMouseDown(false);
    EXPECT_EQ(view.lastOpen.fileName, "");
    model.productChange(0);
    // panel4 is set to yellow so the test can show that opening the dialog turns it lime.
    view.panel4 = clYellow;
    model.SelProgMouseDown(false);
    EXPECT_EQ(view.lastOpen.title, "Open file to download");
    EXPECT_EQ(view.lastOpen.fileName, "TESSEL*.bin");
    EXPECT_EQ(view.lastOpen.initialDir, dir.path() + "/");
    EXPECT_EQ(view.lastOpen.filter, "Binary Image File (*.bin)|*.BIN|Hex File (*.hex)|*.HEX");
    EXPECT_EQ(view.panel4, clLime);
    // true asks for a HEX file, so the fixed .hex name is proposed.
    model.SelProgMouseDown(true);
    EXPECT_EQ(view.lastOpen.fileName, "TESSEL.hex");
    EXPECT_FALSE(view.sendEnabled);   // cancelled
}

TEST_F(ChoiceFixture, HexChoiceIsConvertedAndBecomesTheFirmwareFile)
{
    QDir().mkpath(path("fw"));
    // The extension is .Hex in mixed case, and the file must still be treated as HEX.
    const QString hexName = path("fw/holta.Hex");
    writeFile(hexName, rec(0, 0, bytes({0x42})) + "\n" + rec(1, 0, {}) + "\n");
    model.productChange(2);
    view.onOpen = [&](const TFileDialogRequest &) { return hexName; };
    model.SelProgMouseDown(true);
    // The expected name is built without a date, as the model names an image made today.
    const QString image = imageFileName(hexName);
    EXPECT_TRUE(view.boxes.isEmpty()) << view.boxes.join('|').toStdString();
    EXPECT_EQ(state.firmwarefile, image);
    EXPECT_EQ(view.label3, QFileInfo(image).fileName());
    EXPECT_FALSE(view.label4.isEmpty());
    EXPECT_TRUE(view.sendEnabled);
    EXPECT_EQ(readFile(image).size(), 30720);
    EXPECT_EQ(state.settings.curdir(), path("fw") + "/");
    // Settings read back from disk show the product's folder was saved, not only held in memory.
    TDownloadSettings onDisk(dir.path());
    ASSERT_TRUE(onDisk.readconfig());
    EXPECT_EQ(onDisk.proddir(2), path("fw") + "/");
}

TEST_F(ChoiceFixture, DamagedHexLeavesNoFirmwareChosen)
{
    const QString hexName = path("fw.hex");
    writeFile(hexName, rec(0, 0, bytes({1})) + "\n:00000001FF\n:0100000001\n");
    model.productChange(2);
    view.onOpen = [&](const TFileDialogRequest &) { return hexName; };
    model.SelProgMouseDown(true);
    ASSERT_EQ(view.boxes.size(), 1);
    EXPECT_TRUE(view.boxes[0].contains("line 3")) << view.boxes[0].toStdString();
    EXPECT_TRUE(state.firmwarefile.isEmpty());
    EXPECT_FALSE(view.sendEnabled);
    EXPECT_EQ(view.label3, "No Firmware file selected");
}

TEST_F(ChoiceFixture, ImageIsTakenUnchangedAndMissingNameReportsTheDate)
{
    // An existing .bin file is taken as chosen, with no conversion.
    writeFile(path("a.bin"), "x");
    model.firmwareChosen(path("a.bin"));
    EXPECT_EQ(state.firmwarefile, path("a.bin"));
    EXPECT_EQ(view.label3, "a.bin");
    EXPECT_TRUE(view.boxes.isEmpty());

    // typed.bin does not exist: its box text is pinned, and sending stays enabled.
    model.firmwareChosen(path("typed.bin"));
    EXPECT_EQ(view.label3, "typed.bin");
    EXPECT_EQ(view.boxes, QStringList{"Invalid argument to date encode"});
    EXPECT_TRUE(view.sendEnabled);
}

// Two HEX files of one name converted on one day: the second never takes the
// first one's names, and Label3 tells which name it got.
TEST_F(ChoiceFixture, SameDayConversionsKeepBothFiles)
{
    // The tag is read before and after the conversions; the test is skipped if the day changes in
    // between, since the names would then differ.
    const QString tag = datehex();
    model.productChange(0);
    const QByteArray first = rec(0, 0, bytes({0x11})) + "\n" + rec(1, 0, {}) + "\n";
    const QByteArray second = rec(0, 0, bytes({0x22})) + "\n" + rec(1, 0, {}) + "\n";
    writeFile(path("x.hex"), first);
    model.firmwareChosen(path("x.hex"));
    writeFile(path("x.hex"), second);
    model.firmwareChosen(path("x.hex"));
    if (datehex() != tag)
        GTEST_SKIP() << "the day changed during the test";

    EXPECT_TRUE(view.boxes.isEmpty()) << view.boxes.join('|').toStdString();
    // The second conversion takes the next free name, with -2.
    const QString one = "x-" + tag, two = "x-" + tag + "-2";
    EXPECT_EQ(readFile(path(one + ".hex")), first);
    EXPECT_EQ(readFile(path(two + ".hex")), second);
    EXPECT_EQ(firstByte(readFile(path(one + ".bin"))), 0x11);
    EXPECT_EQ(firstByte(readFile(path(two + ".bin"))), 0x22);
    // 15360 bytes is the 128 × 120 image size.
    EXPECT_EQ(readFile(path(two + ".bin")).size(), 15360);
    EXPECT_EQ(view.label3, two + ".bin");
    EXPECT_EQ(state.firmwarefile, path(two + ".bin"));
    EXPECT_FALSE(QFile::exists(path("x.hex")));
}

// Names longer than a record holds: refused before anything is written or moved,
// here or in any folder above.
TEST_F(ChoiceFixture, NamesTooLongToStoreAreRefused)
{
    // hexRefusedAtOnce tells whether the chosen path itself is too long, or only the image name
    // made from it.
    struct Case {
        const char *what;
        int folderLength;
        QString chosen;            // in that folder
        QStringList others;        // files of the user's beside it
        bool hexRefusedAtOnce;     // the chosen name itself does not fit
    } cases[] = {
        {"HEX file in a 299-character folder", 299, "x.hex", {}, true},
        {"fw.v2.hex beside fw.hex in a 250-character folder", 250, "fw.v2.hex", {"fw.hex", "fw.v"}, true},
        {"HEX that fits, image name that does not", 245, "x.hex", {}, false},
        {"image in a 300-character folder", 300, "fw.bin", {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir top;
        // folderOfLength makes a folder whose path has exactly the given number of characters.
        const QString folder = folderOfLength(top.path(), c.folderLength);
        const QString chosen = folder + "/" + c.chosen;
        writeFile(chosen, rec(0, 0, bytes({0x33})) + "\n" + rec(1, 0, {}) + "\n");
        for (const QString &o : c.others)
            writeFile(folder + "/" + o, "user's " + o.toLatin1());
        // Where a cut name would land: files of the user's there too.
        const QString cut = imageFileName(chosen).left(255);
        // User files are planted where a name cut to 255 characters would land. In the fw.v2.hex
        // case, 250 characters plus "/" plus "fw.v" make exactly 255, which is why fw.v is among
        // the others.
        if (!cut.endsWith('/') && !QFileInfo::exists(cut)) {
            writeFile(cut, "user's file at the cut name");
            writeFile(movedHexFileName(cut), "user's file at the cut HEX name");
        }
        // An earlier image is chosen first, so the test can see whether a refusal keeps it or
        // clears it.
        const QString previous = path("earlier.bin");
        writeFile(previous, "earlier");
        model.productChange(2);
        model.firmwareChosen(previous);
        // The boxes from choosing the earlier image are cleared, so only this choice's boxes are
        // compared.
        view.boxes.clear();
        const auto before = snapshot(top.path());

        model.firmwareChosen(chosen);
        EXPECT_EQ(view.boxes, QStringList{"File name too long"});
        EXPECT_TRUE(view.details.value(0).contains("cannot be stored whole")) << view.details.value(0).toStdString();
        EXPECT_EQ(snapshot(top.path()), before);
        // In the third case, 245 + "/x.hex" makes 251 characters and fits, so the HEX file is
        // taken but its image name is not, and the choice is cleared.
        if (c.hexRefusedAtOnce) {
            EXPECT_EQ(state.firmwarefile, previous);   // as if cancelled
            EXPECT_EQ(view.label3, "earlier.bin");
        } else {
            EXPECT_TRUE(state.firmwarefile.isEmpty());
            EXPECT_FALSE(view.sendEnabled);
        }
        // The current folder does not move to the refused file's folder.
        EXPECT_EQ(state.settings.curdir(), dir.path() + "/");
    }
}

// A damaged settings file's geometry: the HEX file is not converted nor moved.
TEST_F(ChoiceFixture, DamagedGeometryRefusesTheConversion)
{
    // The geometry is set in memory; the detail text shows 0x40000000 as 1073741824.
    state.settings.setPagesize(512);
    state.settings.setPagecount(0x40000000);
    writeFile(path("fw.hex"), rec(0, 0, bytes({1})) + "\n" + rec(1, 0, {}) + "\n");
    const auto before = snapshot(dir.path());
    model.firmwareChosen(path("fw.hex"));
    EXPECT_EQ(view.boxes, QStringList{"Select Product"});
    EXPECT_TRUE(view.details.value(0).contains("Page size 512 and page count 1073741824 cannot be transferred"))
        << view.details.value(0).toStdString();
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_TRUE(state.firmwarefile.isEmpty());
    EXPECT_FALSE(view.sendEnabled);
}

// Geometries the transfers take but no image size is known for, from a damaged
// download.ini: the HEX file, good or holding its end record only, is neither
// converted nor moved, and the reason says so.
TEST_F(ChoiceFixture, GeometryWithoutAnImageSizeRefusesTheConversion)
{
    struct Case { int pagesize, pagecount; const char *reason; } cases[] = {
        {8, 120, "Page size 8 has no image size"},   {16, 120, "Page size 16 has no image size"},
        {24, 120, "Page size 24 has no image size"}, {64, 120, "Page size 64 has no image size"},
        {128, 1, "Page size 128 and page count 1 give an image of no bytes"},
    };
    // A file with one data record and one with only its end record, to show the refusal does not
    // depend on the records.
    const QByteArray texts[] = {rec(0, 0, bytes({1})) + "\n" + rec(1, 0, {}) + "\n", rec(1, 0, {}) + "\n"};
    for (const auto &c : cases) {
        for (const QByteArray &text : texts) {
            SCOPED_TRACE(testing::Message() << c.pagesize << " x " << c.pagecount << ": " << text.constData());
            // The damaged geometry is saved to disk and then loaded by the model, the way a
            // damaged file would reach it.
            TDownloadSettings damaged(dir.path());
            damaged.setPagesize(c.pagesize);
            damaged.setPagecount(c.pagecount);
            ASSERT_TRUE(damaged.saveconfig(-1));
            // Each pass reloads, so every case starts from the geometry it just saved.
            ASSERT_TRUE(model.loadSettings());
            writeFile(path("fw.hex"), text);
            const auto before = snapshot(dir.path());
            view.boxes.clear();
            view.details.clear();
            model.firmwareChosen(path("fw.hex"));
            EXPECT_EQ(view.boxes, QStringList{"Select Product"});
            EXPECT_TRUE(view.details.value(0).contains(c.reason)) << view.details.value(0).toStdString();
            EXPECT_TRUE(view.details.value(0).contains("No image was written")) << view.details.value(0).toStdString();
            EXPECT_EQ(snapshot(dir.path()), before);
            EXPECT_TRUE(state.firmwarefile.isEmpty());
            EXPECT_FALSE(view.sendEnabled);
            QByteArray image;
            // convertHex refuses the same geometry when called directly.
            EXPECT_FALSE(convertHex(text, c.pagesize, c.pagecount, image));
        }
    }
}

} // namespace
