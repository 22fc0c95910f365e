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
