/*
 * Tests TMonFormat, a fixed-size byte record for one monitor format, and the parts of TMonitorKbd
 * that hold formats 0 to 15 and the slots of the User keys. Modes unpack from and pack into two
 * mode bytes, read as inputmode and mixmode. The name is a length byte followed by up to eight
 * characters, and trims are shown as dB text by leveltext. The User-key tests map a key code and
 * layer to a slot and a slot's value to a format. They also check that a write changes only its
 * one slot byte, and nothing at all when the slot or format is missing.
 */
#include <gtest/gtest.h>

#include <climits>

#include "kbdimages.h"

namespace {

// Unpacking and packing again must leave every default's bytes unchanged, so no default may hold a
// bit pattern that pack would rewrite, such as a surround value above 4.
TEST(MonFormat, PackOfUnpackGivesEveryDefaultBack)
{
    for (std::size_t i = 0; i < defaultformats.size(); ++i) {
        TMonFormat f = defaultformats[i];
        f.pack(f.unpack());
        EXPECT_EQ(f.bytes, defaultformats[i].bytes) << "format " << i;
    }
}

// Fields not named in a case are compared at the value a default Modes holds, so each case also
// pins those fields. Every default has a length byte of 8, an input trim of 30 (which reads
// +0.0dB), a stereo trim of 0 and a zero byte 14.
TEST(MonFormat, DefaultsReadAsTheTableSays)
{
    struct Case {
        int row;
        TMonFormat::Modes modes;
    };
    const Case cases[] = {
        {0, {.channel = 0, .inputtype = 1, .pair = 3}},
        {1, {.surround = 1, .lcrorder = 1}},
        {2, {.channel = 1, .surround = 2, .lcrorder = 1}},
        {3, {.channel = 2, .inputtype = 1, .pair = 0}},
        {10, {.channel = 3, .inputtype = 1, .pair = 3}},
        {14, {.channel = 0, .inputtype = 1, .pair = 3, .surround = 4}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(defaultformats[std::size_t(c.row)].unpack(), c.modes) << "row " << c.row;
    for (const TMonFormat &f : defaultformats) {
        EXPECT_EQ(f.bytes[0], 8);
        EXPECT_EQ(f.inputtrim(), 30);
        EXPECT_EQ(f.stereotrim(), 0);
        EXPECT_EQ(f.bytes[14], 0);
    }
}

// Rows 14 and 15 are equal byte for byte. Row 0 has the same name and differs from row 14 only in
// byte 10, the byte that carries row 14's surround of 4.
TEST(MonFormat, TheThreeStereoA4RecordsDifferOnlyInByte10OfRow0)
{
    EXPECT_EQ(defaultformats[0].name(), "StereoA4");
    EXPECT_EQ(defaultformats[14].name(), "StereoA4");
    EXPECT_EQ(defaultformats[14].bytes, defaultformats[15].bytes);
    for (std::size_t b = 0; b < TMonFormat::size; ++b) {
        if (b == 10)
            EXPECT_NE(defaultformats[0].bytes[b], defaultformats[14].bytes[b]);
        else
            EXPECT_EQ(defaultformats[0].bytes[b], defaultformats[14].bytes[b]) << "byte " << b;
    }
}

// Every field holds a distinct nonzero value, so two fields sharing a bit would change the
// expected sums. Packing into the mode bytes must then unpack back to the same values.
TEST(MonFormat, EveryFieldPacksIntoItsOwnBits)
{
    TMonFormat f;
    f.pack({.channel = 7, .inputtype = 1, .pair = 2, .lrextra = true, .imax = true,
            .surround = 3, .lcrorder = 1, .lfesource = 2, .subgain = 3});
    EXPECT_EQ(f.inputmode(), 0x80 + 0x40 + 0x20 + 0x08 + 0x07);
    EXPECT_EQ(f.mixmode(), 0xC0 + 0x20 + 0x08 + 0x03);
    const TMonFormat::Modes back = f.unpack();
    EXPECT_EQ(back.channel, 7);
    EXPECT_EQ(back.pair, 2);
    EXPECT_TRUE(back.lrextra);
    EXPECT_TRUE(back.imax);
    EXPECT_EQ(back.lfesource, 2);
    EXPECT_EQ(back.subgain, 3);
}

// Raw surround values 5, 6 and 7 all unpack to the index named LBBR, and pack writes that back as
// 4. The 0x18 bits around the field survive, so only the surround field is rewritten.
TEST(MonFormat, SurroundAboveFourReadsAsLBBRAndIsStoredBackAsFour)
{
    for (std::uint8_t raw : {5, 6, 7}) {
        TMonFormat f;
        f.bytes[10] = std::uint8_t(0x18 | raw); // LCR and LFE source 1 around it
        const TMonFormat::Modes m = f.unpack();
        EXPECT_STREQ(surroundnames[std::size_t(m.surround)], "LBBR");
        f.pack(m);
        EXPECT_EQ(f.mixmode(), 0x18 | 4);
    }
}

// leveltext counts half-decibel steps from the zero point. For example, 27 against 30 is 3 steps
// down, giving -1.5dB, and 255 against 30 is 225 steps up, giving +112.5dB. INT_MIN against 0 is
// -2147483648 half steps, giving -1073741824.0dB.
TEST(MonFormat, TrimTexts)
{
    struct Case {
        int value, zero;
        const char *text;
    };
    const Case cases[] = {
        {30, 30, "+0.0dB"}, {27, 30, "-1.5dB"}, {60, 30, "+15.0dB"}, {12, 0, "+6.0dB"},
        {0, 30, "-15.0dB"}, {31, 30, "+0.5dB"}, {29, 30, "-0.5dB"}, {255, 30, "+112.5dB"},
        // Extremes: the difference does not fit an int.
        {INT_MAX, INT_MIN, "+2147483647.5dB"}, {INT_MIN, INT_MAX, "-2147483647.5dB"},
        {INT_MIN, 0, "-1073741824.0dB"}, {0, INT_MIN, "+1073741824.0dB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(leveltext(c.value, c.zero), c.text) << c.value;
    // Format 0's input trim equals its zero point, so it reads +0.0dB. A stereo trim of 12 reads
    // +6.0dB, as in the case with zero point 0.
    TMonFormat f = defaultformats[0];
    EXPECT_EQ(f.inputtrimtext(), "+0.0dB");
    f.setStereotrim(12);
    EXPECT_EQ(f.stereotrimtext(), "+6.0dB");
}

TEST(MonFormat, NameLengthAboveEightReadsTheEightCharacters)
{
    TMonitorKbd m;
    m.setdefaults();
    // Format 1's length byte says 200; the bytes after its name (its modes) must not show.
    m.bytes[TMonitorKbd::formatOffset(1)] = 200;
    // The name is read from at most eight characters even when the length byte says more, so LCRS
    // shows with its four trailing blanks. A length of 3 cuts the name to LCR, and a length of 0
    // gives an empty name.
    EXPECT_EQ(m.formatname(1), "LCRS    ");
    m.bytes[TMonitorKbd::formatOffset(1)] = 3;
    EXPECT_EQ(m.formatname(1), "LCR");
    m.bytes[TMonitorKbd::formatOffset(1)] = 0;
    EXPECT_EQ(m.formatname(1), "");
}

// A longer name is cut to its first eight characters and the length byte is set to 8. Byte 9, the
// first byte after the name field, keeps its old value, so the cut never spills into the modes.
TEST(MonFormat, SetNameStoresAtMostEightCharacters)
{
    TMonFormat f = defaultformats[3];
    f.setName("Surround 7.1");
    EXPECT_EQ(f.bytes[0], 8);
    EXPECT_EQ(f.name(), "Surround");
    EXPECT_EQ(f.bytes[9], defaultformats[3].bytes[9]);
    f.setName("Mix");
    EXPECT_EQ(f.bytes[0], 3);
    EXPECT_EQ(f.name(), "Mix");
}

// ---- User keys

struct UserCase {
    int code;
    bool shift;
    int slot;       // -1: no slot
    const char *shown; // nullptr: no format name (the key keeps its table caption)
};

// On the normal layer, codes 48 to 63 map to slots 0 to 15. On the Shift layer a code's slot is 8
// higher, so 48 gives slot 8 and 55 gives slot 15, and codes from 56 up would need slots 16 to 23.
// Codes outside 48 to 63 have no slot on either layer.
TEST(UserKeys, FormatNameByCodeAndLayer)
{
    TMonitorKbd m;
    m.setdefaults();
    const UserCase cases[] = {
        {48, false, 0, "StereoA4"},  // User-A
        {55, false, 7, "StereoD1"},  // User-H
        {56, false, 8, "StereoD2"},  // User-I
        {57, false, 9, "StereoD3"},  // User-J
        {63, false, 15, "StereoA4"},
        {48, true, 8, "StereoD2"},   // User-A on the Shift layer shares slot 8 with User-I
        {55, true, 15, "StereoA4"},
        {56, true, -1, nullptr},     // slots 16..23 do not exist
        {57, true, -1, nullptr},
        {63, true, -1, nullptr},
        {47, false, -1, nullptr},    // not a User key
        {64, false, -1, nullptr},
    };
    for (const UserCase &c : cases) {
        const auto slot = TMonitorKbd::userslot(c.code, c.shift);
        EXPECT_EQ(slot.value_or(-1), c.slot) << c.code << (c.shift ? " shift" : "");
        const auto name = m.userformatname(c.code, c.shift);
        if (c.shown)
            EXPECT_EQ(name.value_or("<none>"), c.shown) << c.code;
        else
            EXPECT_FALSE(name.has_value()) << c.code;
    }
}

// Only slot values 0 to 15 name a format. Code 50 is slot 2, and any larger value there, up to
// 255, gives neither a format nor a name.
TEST(UserKeys, SlotValueAboveFifteenNamesNoFormat)
{
    TMonitorKbd m;
    m.setdefaults();
    for (std::uint8_t v : {16, 17, 83, 255}) {
        m.setFormatassign(2, v);
        EXPECT_FALSE(m.userformat(50, false).has_value()) << int(v);
        EXPECT_FALSE(m.userformatname(50, false).has_value()) << int(v);
    }
    m.setFormatassign(2, 15);
    EXPECT_EQ(m.userformatname(50, false).value_or(""), "StereoA4");
}

// Code 56 on the normal layer is slot 8, held at byte 42 + 8. Setting that one byte in a copy of
// the defaults and comparing whole images shows that no other byte changed. Format 3 is StereoC1.
TEST(UserKeys, ChoosingAFormatWritesOnlyTheKeysSlot)
{
    TMonitorKbd m;
    m.setdefaults();
    TMonitorKbd before = m;
    ASSERT_TRUE(m.setuserformat(56, false, 3)); // User-I, normal layer
    EXPECT_EQ(m.bytes[42 + 8], 3);
    before.bytes[42 + 8] = 3;
    EXPECT_EQ(m.bytes, before.bytes);
    // User-A shows that format as soon as the Shift layer is shown.
    EXPECT_EQ(m.userformatname(48, true).value_or(""), "StereoC1");
}

// Each rejected setuserformat call returns false: slots past 15, a format outside 0 to 15, or a
// code that is not a User key. The setters that return nothing are given index 16 or out-trim
// values 96 and 79, and the image must still equal the defaults byte for byte.
TEST(UserKeys, NothingIsWrittenForAMissingSlotOrFormat)
{
    TMonitorKbd m;
    m.setdefaults();
    const TMonitorKbd before = m;
    EXPECT_FALSE(m.setuserformat(56, true, 3));  // slot 16
    EXPECT_FALSE(m.setuserformat(63, true, 0));  // slot 23
    EXPECT_FALSE(m.setuserformat(48, false, 16));
    EXPECT_FALSE(m.setuserformat(48, false, -1));
    EXPECT_FALSE(m.setuserformat(40, false, 1));
    m.setFormatassign(16, 9);
    m.setFormat(16, defaultformats[1]);
    m.setOuttrim(96, 9);
    m.setOuttrim(79, 9);
    EXPECT_EQ(m.bytes, before.bytes);
}

} // namespace
