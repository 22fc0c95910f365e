/*
 * Checks the byte layout of the two keyboard images: the machine image with its key codes, config
 * blocks, cues, loops, GPO timecodes and macros, and the monitor image with its formats and output
 * trims. Each numbered field sits at a fixed first offset and stride; numbers out of range read
 * zeros and write nothing, and the offset helpers return the image size for them. The tests pin
 * the defaults, little-endian type words, high-byte-first clip numbers and exact offsets. On heap
 * images filled with a pattern, they check that no accessor touches a byte outside its field.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "kbdimages.h"
#include "tesselstate.h"

namespace {

TEST(KbdImages, MachineImageAfterStartHoldsOnlyTheFourCues)
{
    TMachineKbd m;
    m.setdefaults();
    for (std::size_t i = 0; i < TMachineKbd::size; ++i) {
        // Cues are 6 bytes apart from 74, so these ranges are the 4-byte timecodes of cues 1 to 4,
        // and their clip bytes stay zero.
        const bool cue = (i >= 74 && i < 78) || (i >= 80 && i < 84) || (i >= 86 && i < 90) || (i >= 92 && i < 96);
        EXPECT_EQ(m.bytes[i], cue ? 0x01 : 0x00) << "byte " << i;
    }
}

TEST(KbdImages, MonitorImageAfterStartHoldsFormatsAndSlots)
{
    TMonitorKbd m;
    m.setdefaults();
    for (std::size_t i = 0; i < TMonitorKbd::size; ++i) {
        std::uint8_t want = 0;
        // Bytes 42 to 57 count 0 to 15; from 58, sixteen 17-byte records from defaultformats fill
        // the image up to byte 329.
        if (i >= 42 && i < 58)
            want = std::uint8_t(i - 42);
        else if (i >= 58 && i < 330)
            want = defaultformats[(i - 58) / 17].bytes[(i - 58) % 17];
        EXPECT_EQ(m.bytes[i], want) << "byte " << i;
    }
    EXPECT_EQ(m.formatname(0), "StereoA4");
    EXPECT_EQ(m.formatname(1), "LCRS    ");
    // Format 15 repeats the name of format 0.
    EXPECT_EQ(m.formatname(15), "StereoA4");
}

TEST(KbdImages, KbdtypeIsLittleEndian32)
{
    TMonitorKbd m;
    m.setKbdtype(1);
    // Type 1 is stored as a 32-bit little-endian word, low byte first.
    EXPECT_EQ(m.bytes[0], 0x01);
    EXPECT_EQ(m.bytes[1], 0x00);
    EXPECT_EQ(m.bytes[2], 0x00);
    EXPECT_EQ(m.bytes[3], 0x00);
    EXPECT_EQ(m.kbdtype(), 1u);
}

TEST(KbdImages, StateStartsClean)
{
    TesselState s;
    EXPECT_FALSE(s.kbdchanged);
    EXPECT_FALSE(s.toprow);
    EXPECT_EQ(s.kbdsettings.comnumber(), 1);
}

} // namespace

namespace {

TEST(KbdImages, FieldsLandAtTheirOffsets)
{
    TMachineKbd m;
    m.setKeycode(0, 0x45);
    m.setKeycode(21, 0x48);
    // Cue 32 starts at 74 + 6 * 31; its clip number takes two bytes from +4, high byte first.
    m.setCueclip(32, 0x1234);
    // GPO 12 starts at 426 + 4 * 11 = 470, so its four bytes end at 473.
    m.setTimecode(TMachineKbd::gpoOffset(12), {0x01, 0x23, 0x45, 0x12});
    // Macro 7 lands at 481, so macros start at 474; macro 8 would be 482, which stays zero.
    m.setMacro(7, 66);
    m.setKeycode(22, 0x99); // outside: ignored
    m.setMacro(8, 1);
    EXPECT_EQ(m.bytes[4], 0x45);
    EXPECT_EQ(m.bytes[25], 0x48);
    EXPECT_EQ(m.bytes[74 + 6 * 31 + 4], 0x12);
    EXPECT_EQ(m.bytes[74 + 6 * 31 + 5], 0x34);
    EXPECT_EQ(m.bytes[470], 0x01);
    EXPECT_EQ(m.bytes[473], 0x12);
    EXPECT_EQ(m.bytes[481], 66);
    // Byte 26 would have taken key 22 if that write had been accepted.
    EXPECT_EQ(m.bytes[26], 0);
    EXPECT_EQ(m.bytes[482], 0);

    TMonitorKbd k;
    // Output trims for codes 80 to 95 sit at 330 + (code - 80).
    k.setOuttrim(80, 8);
    k.setOuttrim(95, 16);
    EXPECT_EQ(k.bytes[330], 8);
    EXPECT_EQ(k.bytes[345], 16);
}

TEST(KbdImages, LoopSettingsBReadAsClip322)
{
    TMachineKbd m;
    // Machine "B", action "Locate", destination "Loop 5".
    m.bytes[TMachineKbd::loopOffset(3) + 8] = 1;
    m.bytes[TMachineKbd::loopOffset(3) + 9] = std::uint8_t(4 << 4 | 2);
    // Loop 3 starts at 266 + 20; bytes +8 and +9 read high byte first give 1 * 256 + 0x42 = 322.
    EXPECT_EQ(m.loopclip(3), 322);
    // Loop 16 starts at 266 + 150, and 0xBEEF is stored high byte first.
    m.setLoopclip(16, 0xBEEF);
    EXPECT_EQ(m.bytes[266 + 150 + 8], 0xBE);
    EXPECT_EQ(m.bytes[266 + 150 + 9], 0xEF);
}

TEST(KbdImages, DefaultKeyCodes)
{
    EXPECT_EQ(machinedefaults.front(), 0x45);
    EXPECT_EQ(machinedefaults[13], 0x47);
    EXPECT_EQ(machinedefaults.back(), 0x48);
    EXPECT_EQ(monitordefaults.front(), 0x42);
    EXPECT_EQ(monitordefaults[15], 0x01);
    EXPECT_EQ(monitordefaults.back(), 0x02);
}

} // namespace

namespace {

using Tc = std::array<std::uint8_t, 4>;
using Field = TMachineKbd::TcField;
// Extreme numbers for the range checks; multiplying them by a stride would overflow.
constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

// On the heap, so that any byte read or written outside the image is caught by the
// address sanitizer; every byte is set so that a read of a wrong field shows.
class MachineImage : public ::testing::Test
{
protected:
    std::unique_ptr<TMachineKbd> m = std::make_unique<TMachineKbd>();
    void SetUp() override { fill(); }
    void fill()
    {
        // 0x80 | (i & 0x7F) always has the high bit set, so no filled byte equals zero or any of
        // the 0x11 to 0x44 values the accessors write.
        for (std::size_t i = 0; i < TMachineKbd::size; ++i)
            m->bytes[i] = std::uint8_t(0x80 | (i & 0x7F));
    }
};

// Every accessor taking a cue, loop or GPO number, as a read and a write of 4 bytes.
struct NumberedAccessor {
    const char *name;
    int count;
    std::size_t first;   // offset of the field of number 1
    std::size_t stride;
    // 4 for timecodes and 2 for clip numbers.
    std::size_t width;
    std::function<std::vector<std::uint8_t>(const TMachineKbd &, int)> read;
    std::function<void(TMachineKbd &, int)> write; // writes 0x11, 0x22, ...
};

std::vector<std::uint8_t> tcbytes(const Tc &tc) { return {tc.begin(), tc.end()}; }
// Clip numbers as stored: high byte, then low byte.
std::vector<std::uint8_t> clipbytes(std::uint16_t v) { return {std::uint8_t(v >> 8), std::uint8_t(v)}; }

NumberedAccessor timecodeAccessor(const char *name, Field f, std::size_t first, std::size_t stride)
{
    // The count is taken from TMachineKbd, while first and stride are given as plain numbers
    // rather than taken from the class.
    return {name, TMachineKbd::count(f), first, stride, 4,
            [f](const TMachineKbd &k, int n) { return tcbytes(k.timecode(f, n)); },
            [f](TMachineKbd &k, int n) { k.setTimecode(f, n, Tc{0x11, 0x22, 0x33, 0x44}); }};
}

const std::vector<NumberedAccessor> &numberedAccessors()
{
    // Loop In and Out share the loop stride of 10, with Out starting 4 bytes later and the loop
    // clip at +8.
    static const std::vector<NumberedAccessor> all = {
        timecodeAccessor("cue timecode", Field::Cue, 74, 6),
        timecodeAccessor("loop In", Field::LoopIn, 266, 10),
        timecodeAccessor("loop Out", Field::LoopOut, 270, 10),
        timecodeAccessor("GPO timecode", Field::Gpo, 426, 4),
        {"cue clip", 32, 78, 6, 2, [](const TMachineKbd &k, int n) { return clipbytes(k.cueclip(n)); },
         [](TMachineKbd &k, int n) { k.setCueclip(n, 0x1122); }},
        {"loop clip", 16, 274, 10, 2, [](const TMachineKbd &k, int n) { return clipbytes(k.loopclip(n)); },
         [](TMachineKbd &k, int n) { k.setLoopclip(n, 0x1122); }},
    };
    return all;
}

TEST_F(MachineImage, NumbersOutsideTheirFieldReadNothingAndWriteNothing)
{
    for (const NumberedAccessor &a : numberedAccessors()) {
        // Zero, negative numbers and numbers past the count, out to the int limits.
        for (int n : {kMin, -12, -1, 0, a.count + 1, a.count + 2, kMax}) {
            const auto before = m->bytes;
            // An out-of-range read gives zeros of the field's width.
            EXPECT_EQ(a.read(*m, n), std::vector<std::uint8_t>(a.width, 0)) << a.name << " " << n;
            a.write(*m, n);
            EXPECT_EQ(m->bytes, before) << a.name << " " << n;
        }
    }
}

TEST_F(MachineImage, NumbersInsideTheirFieldHitTheirBytesOnly)
{
    for (const NumberedAccessor &a : numberedAccessors()) {
        for (int n : {1, 2, a.count}) {
            fill();
            auto want = m->bytes;
            // Field n starts at first + stride * (n - 1); for example GPO 12 is at 426 + 4 * 11 =
            // 470.
            const std::size_t at = a.first + a.stride * std::size_t(n - 1);
            for (std::size_t i = 0; i < a.width; ++i)
                want[at + i] = std::uint8_t(0x11 * (i + 1));
            EXPECT_EQ(a.read(*m, n), std::vector<std::uint8_t>(m->bytes.begin() + at, m->bytes.begin() + at + a.width))
                << a.name << " " << n;
            a.write(*m, n);
            EXPECT_EQ(m->bytes, want) << a.name << " " << n;
        }
    }
}

TEST_F(MachineImage, TimecodeByOffsetOnlyWhereATimecodeStarts)
{
    // Only offsets where a cue, loop In or Out, or GPO timecode begins are accepted. Offsets
    // inside a field, before the cues, in the macros or at the end are refused.
    struct Case { std::size_t offset; bool accepted; } cases[] = {
        {TMachineKbd::cueOffset(1), true},
        {TMachineKbd::loopOffset(16) + 4, true},
        {TMachineKbd::gpoOffset(12), true},
        {0, false},                       // keyboard type
        {42, false},                      // port A configuration, just before cue 1
        {TMachineKbd::cueOffset(1) + 4, false},  // a cue's clip number
        {TMachineKbd::cueOffset(1) + 1, false},
        {TMachineKbd::loopOffset(1) + 8, false}, // a loop's settings
        {TMachineKbd::macrosOffset, false},
        {TMachineKbd::size - 4, false},
        {TMachineKbd::size, false},
        {std::numeric_limits<std::size_t>::max() - 3, false}, // wraps to 0 when 4 is added
        {std::numeric_limits<std::size_t>::max(), false},
    };
    for (const Case &c : cases) {
        fill();
        auto want = m->bytes;
        if (c.accepted)
            std::copy_n(Tc{0x11, 0x22, 0x33, 0x44}.begin(), 4, want.begin() + std::ptrdiff_t(c.offset));
        // A refused offset reads as an all-zero timecode, and a refused write leaves every byte as
        // it was.
        const Tc read = m->timecode(c.offset);
        if (c.accepted)
            EXPECT_EQ(tcbytes(read), std::vector<std::uint8_t>(m->bytes.begin() + std::ptrdiff_t(c.offset),
                                                                m->bytes.begin() + std::ptrdiff_t(c.offset) + 4));
        else
            EXPECT_EQ(read, Tc{}) << c.offset;
        m->setTimecode(c.offset, {0x11, 0x22, 0x33, 0x44});
        EXPECT_EQ(m->bytes, want) << c.offset;
    }
}

TEST(KbdImages, OffsetHelpersCheckTheNumberFirst)
{
    // Out-of-range numbers map to TMachineKbd::size, one past the image.
    struct Case { const char *name; std::size_t (*offset)(int); int count; std::size_t first, stride; } cases[] = {
        {"cue", TMachineKbd::cueOffset, 32, 74, 6},
        {"loop", TMachineKbd::loopOffset, 16, 266, 10},
        {"GPO", TMachineKbd::gpoOffset, 12, 426, 4},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.offset(1), c.first) << c.name;
        EXPECT_EQ(c.offset(c.count), c.first + c.stride * std::size_t(c.count - 1)) << c.name;
        for (int n : {kMin, -12, 0, c.count + 1, kMax})
            EXPECT_EQ(c.offset(n), TMachineKbd::size) << c.name << " " << n;
    }
}

TEST(KbdImages, OutputTrimsOnlyForOutputKeyCodes)
{
    auto k = std::make_unique<TMonitorKbd>();
    k->bytes.fill(0xA5);
    // Only codes 80 to 95 have a trim; every other code, out to the int limits, reads 0 and writes
    // nothing.
    for (int code : {kMin, kMin + 1, -80, 0, 79, 96, kMax - 1, kMax}) {
        const auto before = k->bytes;
        EXPECT_EQ(k->outtrim(code), 0) << code;
        k->setOuttrim(code, 3);
        EXPECT_EQ(k->bytes, before) << code;
    }
    k->setOuttrim(95, 16);
    EXPECT_EQ(k->bytes[345], 16);
    EXPECT_EQ(k->outtrim(95), 16);
    // Code 80 reads the 0xA5 fill, so in-range reads come from the image and not from a default.
    EXPECT_EQ(k->outtrim(80), 0xA5);
}

} // namespace
