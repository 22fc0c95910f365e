#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include "downloadmodel.h"
#include "firmwarefiles.h"
#include "recordingview.h"
#include "filesizelimit.h"
#include "testfiles.h"

namespace {

// One Intel HEX record with its checksum.
QByteArray rec(int type, int address, const QByteArray &data)
{
    QByteArray body;
    body.append(char(data.size())).append(char(address >> 8)).append(char(address)).append(char(type)).append(data);
    int sum = 0;
    for (char c : body)
        sum += std::uint8_t(c);
    body.append(char(-sum));
    return ':' + body.toHex().toUpper();
}

QByteArray bytes(std::initializer_list<int> l)
{
    QByteArray b;
    for (int v : l)
        b.append(char(v));
    return b;
}



TEST(Hex, TwoCharacters)
{
    EXPECT_EQ(hex('f', 'f'), 255);
    EXPECT_EQ(hex('F', 'F'), 255);
    EXPECT_EQ(hex('0', 'a'), 10);
    EXPECT_EQ(hex('G', '0'), 0);
    EXPECT_EQ(hex('1', 'G'), 32);
}

TEST(Hex, DateTag)
{
    EXPECT_EQ(datehex(QDate(2026, 12, 14)), "1AC14");
    EXPECT_EQ(datehex(QDate(2009, 3, 5)), "9305");
    EXPECT_EQ(datehex(QDate(2015, 10, 1)), "FA01");
}

TEST(Hex, ImageNames)
{
    EXPECT_EQ(imageBaseName("lomeda"), "rimba-1");
    EXPECT_EQ(imageBaseName("dulmo2"), "dulmousb");
    EXPECT_EQ(imageBaseName("holta"), "vondrik");
    EXPECT_EQ(imageBaseName("zendrel"), "ulva-5");
    EXPECT_EQ(imageBaseName("LOMEDA"), "LOMEDA");
    EXPECT_EQ(imageBaseName("lomeda2"), "lomeda2");
    const QDate d(2026, 12, 14);
    EXPECT_EQ(imageFileName("/f/lomeda.hex", d), "/f/rimba-1-1AC14.bin");
    EXPECT_EQ(imageFileName("/f/LOMEDA.hex", d), "/f/LOMEDA-1AC14.bin");
    EXPECT_EQ(imageFileName("/f/rimba-1-1AC14.hex", d), "/f/rimba-1-1AC14-1AC14.bin");
    EXPECT_EQ(movedHexFileName("/f/rimba-1-1AC14.bin"), "/f/rimba-1-1AC14.hex");
    EXPECT_EQ(imageFileName(QString(300, 'a') + "/x.hex", d).size(), 255);
}

TEST(Hex, DefaultNamesPerProduct)
{
    EXPECT_EQ(defaultFirmwareName(0, false), "TESSEL*.bin");
    EXPECT_EQ(defaultFirmwareName(0, true), "TESSEL.hex");
    EXPECT_EQ(defaultFirmwareName(10, true), "zendrel.hex");
    EXPECT_EQ(defaultFirmwareName(13, false), "fyrn*.bin");
    EXPECT_EQ(defaultFirmwareName(-1, false), "");
}

TEST(Hex, ImageSizeByPageSize)
{
    struct Case { int pagesize, pagecount, size; } cases[] = {
        {128, 120, 15360}, {256, 120, 30720}, {256, 160, 40960}, {512, 64, 32768}, {64, 120, 0}};
    for (const auto &c : cases) {
        QByteArray image;
        ASSERT_TRUE(convertHex({}, c.pagesize, c.pagecount, image));
        EXPECT_EQ(image, QByteArray(c.size, char(0xFF))) << c.pagesize;
    }
}

// Lines applied one after the other to an image of the given size; the expected
// image is the FF image with `expect` at `at` and the size `size`.
TEST(Hex, GoodLines)
{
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
         {rec(4, 0, bytes({0x00, 0x01})), rec(3, 0, bytes({1, 2, 3, 4})), rec(5, 0, bytes({1, 2, 3, 4})),
          rec(0, 4, bytes({5}))}, 4, bytes({5}), 256},
        {"record at length - 1 dropped", 256, {rec(0, 255, bytes({1, 2}))}, 0, {}, 256},
        {"record at length - 2 lengthens", 256, {rec(0, 254, bytes({1, 2, 3, 4}))}, 254, bytes({1, 2, 3, 4}), 258},
        {"beyond the image dropped", 256, {rec(0, 0x4000, bytes({1}))}, 0, {}, 256},
        {"lower-case hex", 256, {rec(0, 0xAB, bytes({0xCD, 0xEF})).toLower()}, 0xAB, bytes({0xCD, 0xEF}), 256},
        {"long record read whole", 512, {rec(0, 0, QByteArray(255, char(0x5A)))}, 0, QByteArray(255, char(0x5A)), 512},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray image(c.imageSize, char(0xFF));
        int segbase = 0;
        for (const QByteArray &l : c.lines)
            ASSERT_EQ(writehex(image, l, segbase), QString());
        QByteArray want(c.imageSize, char(0xFF));
        want.resize(c.size);
        want.replace(c.at, c.expect.size(), c.expect);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image, want);
    }
}

TEST(Hex, EachConversionStartsFromBaseZero)
{
    const QByteArray text = rec(0, 0, bytes({1})) + "\r\n\r\n" + rec(2, 0, bytes({0x10, 0})) + "\r\n";
    QByteArray image;
    ASSERT_TRUE(convertHex(text, 128, 120, image));
    ASSERT_TRUE(convertHex(rec(0, 2, bytes({3})), 128, 120, image));
    EXPECT_EQ(std::uint8_t(image[2]), 3);
    EXPECT_EQ(std::uint8_t(image[0]), 0xFF);
}

struct FileFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString &n) const { return dir.filePath(n); }
};

TEST_F(FileFixture, ConversionWritesTheImageAndMovesTheHexFile)
{
    const QString hexName = path("lomeda.hex");
    const QString image = imageFileName(hexName, QDate(2026, 12, 14));
    writeFile(hexName, rec(0, 0, bytes({0xA1, 0xA2})) + "\n" + rec(1, 0, {}) + "\n");
    writeFile(image, "old image");
    writeFile(path("rimba-1-1AC14.hex"), "old hex");

    TIoError e;
    ASSERT_TRUE(makebinfile(hexName, image, 256, 120, &e)) << e.text.toStdString();
    QByteArray want(30720, char(0xFF));
    want[0] = char(0xA1);
    want[1] = char(0xA2);
    EXPECT_EQ(readFile(path("rimba-1-1AC14.bin")), want);
    EXPECT_FALSE(QFile::exists(hexName));
    EXPECT_TRUE(readFile(path("rimba-1-1AC14.hex")).startsWith(":02000000A1A2"));
}

TEST_F(FileFixture, DamagedRecordsAreRefusedWithTheirLine)
{
    QByteArray badSum = rec(0, 0, bytes({1, 2}));
    badSum[badSum.size() - 1] = badSum.endsWith('0') ? '1' : '0';
    QByteArray nonHex = rec(0, 0, bytes({1, 2}));
    nonHex[10] = 'X';
    QByteArray longCount = rec(0, 0, bytes({1, 2}));
    longCount[2] = '4';   // count 04 for two data bytes
    QByteArray noStart = rec(0, 0, bytes({1, 2})).mid(1);

    struct Case { const char *what; QByteArray line; } cases[] = {
        {"bad checksum", badSum}, {"non-hex character", nonHex}, {"count longer than the line", longCount},
        {"no start code", noStart}, {"too short", ":0000"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString hexName = path("fw.hex");
        const QString image = path("fw-1AC14.bin");
        // line 1 good, line 2 empty, line 3 good, line 4 damaged, line 5 good
        writeFile(hexName, rec(0, 0, bytes({1})) + "\n\n" + rec(0, 1, bytes({2})) + "\n" + c.line + "\n"
                               + rec(1, 0, {}) + "\n");
        TIoError e;
        EXPECT_FALSE(makebinfile(hexName, image, 256, 120, &e));
        EXPECT_TRUE(e.text.contains("line 4")) << e.text.toStdString();
        EXPECT_TRUE(e.text.contains(QDir::toNativeSeparators(hexName))) << e.text.toStdString();
        EXPECT_FALSE(QFile::exists(image));
        EXPECT_FALSE(QFile::exists(path("fw-1AC14.hex")));
        EXPECT_TRUE(QFile::exists(hexName));
    }
}

TEST_F(FileFixture, ImageWriteCutShortIsRefusedAndKeepsTheOldImage)
{
    // A cut image must never pass for firmware: the old one stays, the HEX file is not moved.
    const QString hexName = path("fw.hex");
    const QString image = path("fw-1AC14.bin");
    writeFile(hexName, rec(0, 0, bytes({1, 2})) + "\n" + rec(1, 0, {}) + "\n");
    writeFile(image, "old image");
    TIoError e;
    bool made = true;
    {
        TFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok);
        made = makebinfile(hexName, image, 128, 120, &e);
    }
    EXPECT_FALSE(made);
    EXPECT_TRUE(e.text.startsWith("I/O error ")) << e.text.toStdString();
    EXPECT_EQ(readFile(image), "old image");
    EXPECT_TRUE(QFile::exists(hexName));
    EXPECT_FALSE(QFile::exists(path("fw-1AC14.hex")));
}

TEST_F(FileFixture, MissingHexFileIsAnIoError)
{
    TIoError e;
    EXPECT_FALSE(makebinfile(path("none.hex"), path("none-1.bin"), 256, 120, &e));
    EXPECT_EQ(e.text, "I/O error 2");
    EXPECT_FALSE(QFile::exists(path("none-1.bin")));
}

TEST_F(FileFixture, TestFileReplacesAPlantedLink)
{
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    const QString victim = path("victim");
    writeFile(victim, "keep me");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path("test.bin")).constData()), 0);

    EXPECT_EQ(testFileName(), path("test.bin"));
    TIoError e;
    EXPECT_TRUE(stestfile(&e)) << e.text.toStdString() << e.detail.toStdString();
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);

    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_FALSE(QFileInfo(path("test.bin")).isSymLink());
    const QByteArray t = readFile(path("test.bin"));
    ASSERT_EQ(t.size(), 17152);
    for (int i = 0; i < t.size(); ++i)
        ASSERT_EQ(std::uint8_t(t[i]), i % 256) << i;
}

struct ChoiceFixture : FileFixture {
    TDownloadState state{dir.path()};
    TRecordingView view;
    TDownloadModel model{state, view};
};

TEST_F(ChoiceFixture, DialogProposesTheProductsDefaultName)
{
    view.onOpen = [](const TFileDialogRequest &) { return QString(); };
    model.SelProgMouseDown(false);
    EXPECT_EQ(view.lastOpen.fileName, "");
    model.productChange(0);
    view.panel4 = clYellow;
    model.SelProgMouseDown(false);
    EXPECT_EQ(view.lastOpen.title, "Open file to download");
    EXPECT_EQ(view.lastOpen.fileName, "TESSEL*.bin");
    EXPECT_EQ(view.lastOpen.initialDir, dir.path() + "/");
    EXPECT_EQ(view.lastOpen.filter, "Binary Image File (*.bin)|*.BIN|Hex File (*.hex)|*.HEX");
    EXPECT_EQ(view.panel4, clLime);
    model.SelProgMouseDown(true);
    EXPECT_EQ(view.lastOpen.fileName, "TESSEL.hex");
    EXPECT_FALSE(view.sendEnabled);   // cancelled
}

TEST_F(ChoiceFixture, HexChoiceIsConvertedAndBecomesTheFirmwareFile)
{
    QDir().mkpath(path("fw"));
    const QString hexName = path("fw/holta.Hex");
    writeFile(hexName, rec(0, 0, bytes({0x42})) + "\n");
    model.productChange(2);
    view.onOpen = [&](const TFileDialogRequest &) { return hexName; };
    model.SelProgMouseDown(true);
    const QString image = imageFileName(hexName);
    EXPECT_TRUE(view.boxes.isEmpty()) << view.boxes.join('|').toStdString();
    EXPECT_EQ(state.firmwarefile, image);
    EXPECT_EQ(view.label3, QFileInfo(image).fileName());
    EXPECT_FALSE(view.label4.isEmpty());
    EXPECT_TRUE(view.sendEnabled);
    EXPECT_EQ(readFile(image).size(), 30720);
    EXPECT_EQ(state.settings.curdir(), path("fw") + "/");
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
    writeFile(path("a.bin"), "x");
    model.firmwareChosen(path("a.bin"));
    EXPECT_EQ(state.firmwarefile, path("a.bin"));
    EXPECT_EQ(view.label3, "a.bin");
    EXPECT_TRUE(view.boxes.isEmpty());

    model.firmwareChosen(path("typed.bin"));
    EXPECT_EQ(view.label3, "typed.bin");
    EXPECT_EQ(view.boxes, QStringList{"Invalid argument to date encode"});
    EXPECT_TRUE(view.sendEnabled);
}

} // namespace
