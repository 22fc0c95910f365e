#include <gtest/gtest.h>

#include "timecode.h"

namespace {

TEST(Timecode, BytesAndTextConvertBothWays)
{
    struct Case {
        TTimecode bytes;
        const char *text;
    };
    const Case cases[] = {
        {{0x01, 0x23, 0x45, 0x12}, "01:23:45:12"},
        {{0x10, 0x20, 0x30, 0x04}, "10:20:30:04"},
        {{0x00, 0x00, 0x00, 0x00}, "00:00:00:00"},
        {{0x99, 0x99, 0x99, 0x99}, "99:99:99:99"},
        {{0x1A, 0x00, 0x00, 0x00}, "1::00:00:00"},      // a nibble above 9 shows as ':' to '?'
        {{0xFF, 0xAB, 0xC0, 0x0D}, "??::;:<0:0="},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(timecodetext(c.bytes), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(timecodebytes(QString::fromLatin1(c.text)), c.bytes) << c.text;
    }
}

TEST(Timecode, AnyFourBytesSurviveTextAndBack)
{
    for (int v = 0; v < 256; ++v) {
        const auto b = std::uint8_t(v);
        const TTimecode tc{b, std::uint8_t(255 - v), std::uint8_t(v ^ 0x5A), std::uint8_t(v * 7)};
        EXPECT_EQ(timecodebytes(timecodetext(tc)), tc) << v;
    }
}

TEST(Timecode, TextIsLaidOverElevenPlacesAndColonsAreNotRead)
{
    struct Case {
        const char *text;
        TTimecode bytes;
    };
    const Case cases[] = {
        {"", {0, 0, 0, 0}},                          // nothing typed: "00:00:00:00"
        {"12", {0x12, 0, 0, 0}},                     // short text: the rest of the template stays
        {"1 :2 : 3:  ", {0x10, 0x20, 0x03, 0x00}},   // blanks read as 0
        {"12345678901", {0x12, 0x45, 0x78, 0x01}},   // places 3, 6, 9 not read
        {"01:02:03:04:99", {0x01, 0x02, 0x03, 0x04}}, // past 11 characters nothing counts
        {"ab:cd:ef:gh", {0x12, 0x34, 0x56, 0x78}},   // low four bits of any character
    };
    for (const Case &c : cases)
        EXPECT_EQ(timecodebytes(QString::fromLatin1(c.text)), c.bytes) << c.text;
}

TEST(Timecode, EditedFieldsAreConvertedAndOthersKeepTheirBytes)
{
    // A masked edit shows a nibble above 9 as an empty place, which would read back as 0.
    const TTimecode loaded{0x1A, 0xBC, 0x30, 0x04};
    const QString shown = QStringLiteral("1 :  :30:04");
    struct Case {
        const char *text;
        TTimecode bytes;
    };
    const Case cases[] = {
        {"1 :  :30:04", {0x1A, 0xBC, 0x30, 0x04}},   // unedited: every byte kept
        {"1 :  :30:05", {0x1A, 0xBC, 0x30, 0x05}},   // frames edited only
        {"12:  :30:04", {0x12, 0xBC, 0x30, 0x04}},   // hours edited
        {"1 :0 :30:04", {0x1A, 0x00, 0x30, 0x04}},   // one digit of the minutes typed
        {"", {0x00, 0x00, 0x00, 0x00}},              // every field differs from what was shown
    };
    for (const Case &c : cases)
        EXPECT_EQ(timecodeedited(loaded, shown, QString::fromLatin1(c.text)), c.bytes) << c.text;
    // A field that shows the loaded text exactly behaves as the plain conversion.
    const TTimecode plain{0x10, 0x20, 0x30, 0x04};
    EXPECT_EQ(timecodeedited(plain, timecodetext(plain), QStringLiteral("10:20:31:04")),
              (TTimecode{0x10, 0x20, 0x31, 0x04}));
}

TEST(ClipNumber, TextToNumber)
{
    struct Case {
        const char *text;
        std::uint16_t clip;
    };
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"65535", 65535},
        {"  7", 7},          // leading blanks
        {"+12", 12},
        {"65536", 0},        // low 16 bits
        {"65537", 1},
        {"70000", 70000 - 65536},
        {"-1", 255},         // quotient 0, remainder -1
        {"-256", 0xFF00},    // quotient -1, remainder 0
        {"-257", 0xFFFF},
        {"$10", 16},
        {"x1F", 31},
        {"0x100", 256},
        {"$FFFFFFFF", 255},  // the 32-bit pattern of -1
        {"", 1},             // no integer: 1
        {"abc", 1},
        {"12 ", 1},          // nothing may follow the digits
        {"1.5", 1},
        {"-", 1},
        {"$", 1},
        {"0x", 1},
        {"$G", 1},
        {"2147483647", 0xFFFF},
        {"2147483648", 1},   // beyond the signed 32-bit range
        {"-2147483648", 0},
        {"-2147483649", 1},
        {"$123456789", 1},   // more than 32 bits
    };
    for (const Case &c : cases)
        EXPECT_EQ(clipnumber(QString::fromLatin1(c.text)), c.clip) << '"' << c.text << '"';
}

TEST(ClipNumber, NumberToTextAndBack)
{
    for (const std::uint16_t clip : {std::uint16_t(0), std::uint16_t(1), std::uint16_t(999), std::uint16_t(0x5201),
                                     std::uint16_t(65535)}) {
        EXPECT_EQ(clipnumber(cliptext(clip)), clip);
    }
    EXPECT_EQ(cliptext(65535), "65535");
    EXPECT_EQ(cliptext(7), "7");
}

TEST(TextInteger, ParsesWhatANumberFieldAccepts)
{
    EXPECT_EQ(textinteger(QStringLiteral("300")), 300);
    EXPECT_EQ(textinteger(QStringLiteral("-1")), -1);
    EXPECT_EQ(textinteger(QStringLiteral("$7FFFFFFF")), INT32_MAX);
    EXPECT_EQ(textinteger(QStringLiteral("-$10")), -16);
    EXPECT_EQ(textinteger(QStringLiteral("00012")), 12);
    EXPECT_EQ(textinteger(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(textinteger(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(textinteger(QStringLiteral(" ")), std::nullopt);
}

} // namespace
