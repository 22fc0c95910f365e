// Timecode arithmetic on texts with a length byte and on frame counts, for
// every frame-rate code, wrapping at 24 hours.

#include "JyeTCode.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using Buf = std::array<std::uint8_t, 256>;

// Builds a length-prefixed text: byte 0 holds the length and the characters follow it.
Buf pstr(const std::string &s)
{
    Buf b{};
    b.fill(0xEE); // nothing past the length may be read as text
    b[0] = std::uint8_t(s.size());
    std::memcpy(b.data() + 1, s.data(), s.size());
    return b;
}

std::string text(const Buf &b) { return std::string(reinterpret_cast<const char *>(b.data() + 1), b[0]); }

// The buffer starts out holding text, so the test sees frms2str rewrite both the length and the
// characters; it also checks that frms2str returns its destination.
std::string fromframes(std::int32_t n, std::uint8_t code)
{
    Buf r = pstr("garbage");
    EXPECT_EQ(frms2str(r.data(), n, code), r.data());
    return text(r);
}

std::int32_t frames(const std::string &s, std::uint8_t code)
{
    const Buf b = pstr(s);
    return str2frms(b.data(), code);
}

struct Rate {
    std::uint8_t code;
    std::int32_t day;  // frames in 24 hours
    const char *last;  // the last frame of the day
};
// Drop-frame code 3 has 17982 frames in each ten minutes, and a day has 144 ten-minute blocks,
// which gives its day length.
constexpr Rate rates[] = {
    {0, 30 * 86400, "23:59:59:29"},
    {1, 25 * 86400, "23:59:59:24"},
    {2, 24 * 86400, "23:59:59:23"},
    {3, 17982 * 144, "23:59:59:29"},
    {9, 30 * 86400, "23:59:59:29"}, // an unknown code counts as 0
};

} // namespace

// Each row is checked in both directions. For code 3, minute 1 starts at label 02, so 00:01:00:02
// is frame 1800; minute 1 holds 1798 frames, and ten minutes hold 1800 + 9 × 1798 = 17982.
TEST(JyeTCode, TextToFramesAndBack)
{
    struct Row {
        std::uint8_t code;
        const char *tc;
        std::int32_t n;
    } rows[] = {
        {0, "00:00:00:00", 0},
        {0, "00:00:00:01", 1},
        {0, "00:00:01:00", 30},
        {0, "00:01:00:00", 1800},
        {0, "01:00:00:00", 108000},
        {0, "12:34:56:17", ((12 * 60 + 34) * 60 + 56) * 30 + 17},
        {0, "23:59:59:29", 30 * 86400 - 1},
        {1, "00:00:01:00", 25},
        {1, "10:00:00:24", 10 * 3600 * 25 + 24},
        {2, "00:00:01:00", 24},
        {2, "00:01:00:23", 60 * 24 + 23},
        // Drop-frame: labels 00 and 01 are skipped at each minute but every tenth.
        {3, "00:00:59:29", 1799},
        {3, "00:01:00:02", 1800},
        {3, "00:02:00:02", 1800 + 1798},
        {3, "00:10:00:00", 17982},
        {3, "00:11:00:02", 17982 + 1800},
        {3, "01:00:00:00", 107892},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(frames(r.tc, r.code), r.n) << int(r.code) << " " << r.tc;
        EXPECT_EQ(fromframes(r.n, r.code), r.tc) << int(r.code) << " " << r.n;
    }
}

// Walks every frame of a day for each code. It compares the label frms2str gives with the one
// inctcstr derives from the frame before; both must be 11 characters and must rise as plain text.
TEST(JyeTCode, EveryFrameOfADayRoundTrips)
{
    for (const Rate &r : rates) {
        Buf label{}, next{};
        frms2str(label.data(), 0, r.code);
        for (std::int32_t n = 0; n < r.day; ++n) {
            ASSERT_EQ(label[0], 11);
            ASSERT_EQ(str2frms(label.data(), r.code), n) << int(r.code) << " " << text(label);
            // One frame later is the next count's label.
            inctcstr(next.data(), label.data(), r.code);
            // The last frame's successor wraps to 00:00:00:00, which would fail the rising-text
            // check, so the loop stops there.
            if (n + 1 == r.day)
                break;
            ASSERT_LT(std::memcmp(label.data() + 1, next.data() + 1, 11), 0) << int(r.code) << " " << text(label);
            frms2str(label.data(), n + 1, r.code);
            // Whole 256-byte buffers are compared, so both calls must also leave the same bytes
            // after the text.
            ASSERT_EQ(label, next) << int(r.code) << " " << n;
        }
        EXPECT_EQ(fromframes(r.day - 1, r.code), r.last) << int(r.code);
    }
}

TEST(JyeTCode, CountsWrapAtADayBothWays)
{
    for (const Rate &r : rates) {
        SCOPED_TRACE(int(r.code));
        EXPECT_EQ(fromframes(r.day, r.code), "00:00:00:00");
        EXPECT_EQ(fromframes(-1, r.code), r.last);
        EXPECT_EQ(fromframes(r.day * 3 + 5, r.code), fromframes(5, r.code));
        // The C++ remainder keeps the sign of INT32_MIN, so adding a day brings the expected count
        // back into range before it is turned into text.
        EXPECT_EQ(fromframes(INT32_MIN, r.code), fromframes(std::int32_t((INT32_MIN % r.day) + r.day), r.code));
        EXPECT_EQ(subfrms(0, 30, r.code), r.day - 30);
        EXPECT_EQ(subfrms(30, 5, r.code), 25);
        EXPECT_EQ(subfrms(7, 7, r.code), 0);
        // The expected difference is computed in 64 bits because INT32_MAX - INT32_MIN overflows
        // 32 bits.
        EXPECT_EQ(subfrms(INT32_MAX, INT32_MIN, r.code), std::int32_t((std::int64_t(INT32_MAX) - INT32_MIN) % r.day));
        // Hour 24 is one whole day, which wraps to frame 0.
        EXPECT_EQ(frames("24:00:00:00", r.code), 0);

        Buf b = pstr("00:00:00:00");
        dectcstr(b.data(), b.data(), r.code); // result over its own source
        EXPECT_EQ(text(b), r.last);
        inctcstr(b.data(), b.data(), r.code);
        EXPECT_EQ(text(b), "00:00:00:00");
    }
}

// The targets start as "x" so the results must overwrite them. For code 3, one frame up from
// 00:00:59:29 skips labels 00 and 01, but at minute 10 those labels are kept.
TEST(JyeTCode, OneFrameUpAndDown)
{
    struct Row {
        std::uint8_t code;
        const char *from, *up, *down;
    } rows[] = {
        {0, "00:00:00:29", "00:00:01:00", "00:00:00:28"},
        {0, "00:59:59:29", "01:00:00:00", "00:59:59:28"},
        {0, "01:00:00:00", "01:00:00:01", "00:59:59:29"},
        {1, "00:00:00:24", "00:00:01:00", "00:00:00:23"},
        {2, "00:00:59:23", "00:01:00:00", "00:00:59:22"},
        {3, "00:00:59:29", "00:01:00:02", "00:00:59:28"},
        {3, "00:01:00:02", "00:01:00:03", "00:00:59:29"},
        {3, "00:09:59:29", "00:10:00:00", "00:09:59:28"},
        {3, "00:10:00:00", "00:10:00:01", "00:09:59:29"},
    };
    for (const Row &r : rows) {
        const Buf from = pstr(r.from);
        Buf up = pstr("x"), down = pstr("x");
        EXPECT_EQ(inctcstr(up.data(), from.data(), r.code), up.data());
        EXPECT_EQ(dectcstr(down.data(), from.data(), r.code), down.data());
        EXPECT_EQ(text(up), r.up) << int(r.code) << " " << r.from;
        EXPECT_EQ(text(down), r.down) << int(r.code) << " " << r.from;
    }
}

// The keypad negates a timecode as 0 - f + 1, as text, one frame down.
TEST(JyeTCode, NegationRoad)
{
    struct Row {
        const char *tc, *negated;
    } rows[] = {
        {"00:00:01:00", "23:59:59:00"},
        {"00:00:00:00", "00:00:00:00"},
        {"00:00:00:01", "23:59:59:29"},
        {"23:59:59:29", "00:00:00:01"},
        {"12:00:00:00", "12:00:00:00"},
        {"01:02:03:04", "22:57:56:26"},
    };
    for (const Row &r : rows) {
        const Buf s = pstr(r.tc);
        // Worked through for 01:02:03:04 at code 0: f = 3723 × 30 + 4 = 111694, and g = 2592000 −
        // 111694 + 1. One frame down leaves 2480306, which is 22:57:56:26. For 00:00:00:00, g is 1
        // and the result is 0.
        const std::int32_t g = subfrms(0, str2frms(s.data(), 0), 0) + 1;
        Buf t{};
        frms2str(t.data(), g, 0);
        dectcstr(t.data(), t.data(), 0);
        EXPECT_EQ(text(t), r.negated) << r.tc;
    }
}

// Digits fill the places from hours down and underscores read as 0. A frames field of 30 carries
// into seconds, values past a day wrap, and text after the timecode does not change the count.
TEST(JyeTCode, ForeignTextsReadTheirDigitsOnly)
{
    struct Row {
        const char *tc;
        std::int32_t n;
    } rows[] = {
        {"", 0},
        {"01", 108000},                          // missing places read as 0
        {"__:__:__:__", 0},                      // blanks of an entry mask
        {"0_:00:01:0_", 30},
        {"00:00:00:30", 30},                     // 30 frames are one second
        {"99:99:99:99", std::int32_t(((99LL * 60 + 99) * 60 + 99) * 30 + 99) % (30 * 86400)},
        {"00:00:01:00 and more", 30},
    };
    for (const Row &r : rows)
        EXPECT_EQ(frames(r.tc, 0), r.n) << '"' << r.tc << '"';
    EXPECT_EQ(str2frms(nullptr, 0), 0);

    // A 255-character source still gives an 11-character result.
    Buf full{};
    full[0] = 255;
    std::memset(full.data() + 1, '9', 255);
    Buf out = pstr("");
    inctcstr(out.data(), full.data(), 0);
    EXPECT_EQ(out[0], 11);
}
