#include <gtest/gtest.h>

#include "kbdimages.h"
#include "tesselstate.h"

namespace {

TEST(KbdImages, MachineImageAfterStartHoldsOnlyTheFourCues)
{
    TMachineKbd m;
    m.setdefaults();
    for (std::size_t i = 0; i < TMachineKbd::size; ++i) {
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
        if (i >= 42 && i < 58)
            want = std::uint8_t(i - 42);
        else if (i >= 58 && i < 330)
            want = defaultformats[(i - 58) / 17].bytes[(i - 58) % 17];
        EXPECT_EQ(m.bytes[i], want) << "byte " << i;
    }
    EXPECT_EQ(m.formatname(0), "StereoA4");
    EXPECT_EQ(m.formatname(1), "LCRS    ");
    EXPECT_EQ(m.formatname(15), "StereoA4");
}

TEST(KbdImages, KbdtypeIsLittleEndian32)
{
    TMonitorKbd m;
    m.setKbdtype(1);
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
    m.setCueclip(32, 0x1234);
    m.setTimecode(TMachineKbd::gpoOffset(12), {0x01, 0x23, 0x45, 0x12});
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
    EXPECT_EQ(m.bytes[26], 0);
    EXPECT_EQ(m.bytes[482], 0);

    TMonitorKbd k;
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
    EXPECT_EQ(m.loopclip(3), 322);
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
