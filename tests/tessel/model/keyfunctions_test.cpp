/*
 * Checks the three key-function tables (machine, monitor and macro) against fixed rows, along with
 * the lookups built on them. expectrows compares chosen rows by index, so each test lists only the
 * rows at the ends of each range. The other tests pin the table sizes, which list kind selects
 * which table, which codes repeat, how a repeated or absent code is looked up, macro names, the
 * default key layouts, colour conversion and the captions of the monitor's User keys. All tests
 * read only the shared constant tables, except the last one, which builds its own TMonitorKbd from
 * its defaults.
 */
#include <gtest/gtest.h>

#include <set>

#include "kbdimages.h"
#include "keyfunctions.h"

using namespace keycolours;

namespace {

// One expected table row: index is the row's position in the table, and the other fields are
// compared with that row's entry.
struct Row {
    int index;
    int code;
    const char *caption;
    const char *description;
    TColor colour;
};

// ASSERT_LT returns from the helper on an index past the table's end, so that row is never read.
// The field checks use EXPECT so that one wrong field still lets the others report, each tagged
// with its row index.
void expectrows(std::span<const TKeyFunction> table, std::initializer_list<Row> rows)
{
    for (const Row &r : rows) {
        ASSERT_LT(std::size_t(r.index), table.size());
        const TKeyFunction &f = table[std::size_t(r.index)];
        EXPECT_EQ(f.code, r.code) << "row " << r.index;
        EXPECT_STREQ(f.caption, r.caption) << "row " << r.index;
        EXPECT_STREQ(f.description, r.description) << "row " << r.index;
        EXPECT_EQ(f.colour, r.colour) << "row " << r.index;
    }
}

// List kind 0 selects the machine table, 1 the monitor table and 129 the macro table. Kinds 2 and
// 128 give an empty span, so the kinds between them select nothing.
TEST(KeyFunctions, RowCountsAndListKinds)
{
    EXPECT_EQ(machinefunctions.size(), 161u);
    EXPECT_EQ(monitorfunctions.size(), 50u);
    EXPECT_EQ(macrofunctions.size(), 33u);
    EXPECT_EQ(functiontable(0).data(), machinefunctions.data());
    EXPECT_EQ(functiontable(1).data(), monitorfunctions.data());
    EXPECT_EQ(functiontable(129).data(), macrofunctions.data());
    EXPECT_TRUE(functiontable(2).empty());
    EXPECT_TRUE(functiontable(128).empty());
}

// Rows 14 and 26 both carry code 142, and rows 45, 156 and 157 carry code 61; the lookup test
// below depends on these repeats. Numbered runs such as Loc-1 to Loc-8, codes 160 to 167 at rows
// 29 to 36, are checked only at their first and last rows.
TEST(KeyFunctions, MachineRowsAndTheEndsOfEachRange)
{
    expectrows(machinefunctions, {
        {0, 0, "", "None", clSilver},
        {1, 64, "[]", "Stop", clBlue},
        {14, 142, "Cue In", "Locate Rec In", clBlue},
        {26, 142, "Goto In", "Locate In", clBlue},
        {28, 16, "Eject", "Eject Tape/DVD", clTeal},
        {29, 160, "Loc-1", "Locate Cue 1", clTeal},
        {36, 167, "Loc-8", "Locate Cue 8", clTeal},
        {37, 168, "Loop-1", "Loop 1", clTeal},
        {44, 175, "Loop-8", "Loop 8", clTeal},
        {45, 61, "Enab GPO", "Enable All GPO Outputs", clOlive},
        {46, 176, "GPO-1", "Activate GPO1 when depressed", clTeal},
        {57, 187, "GPO-12", "Activate GPO12 when depressed", clTeal},
        {58, 248, "Macro A", "Jy ZK/QK Macro A", clBlue},
        {65, 255, "Macro H", "Jy ZK/QK Macro H", clBlue},
        {66, 240, "JySrvr A", "ZeRuvadu Macro A", clGreen},
        {73, 247, "JySrvr H", "ZeRuvadu Macro H", clGreen},
        {74, 80, "Gen", "Zov Select Generator", clGreen},
        {75, 81, "Mcn-A", "Zov Select Machine A", clGreen},
        {79, 85, "Mcn-E", "Zov Select Machine E", clGreen},
        {81, 57, "X RecEnb", "ZOV: Record Enable Selected Mac", clRed},
        {84, 192, "1", "Record Track/Goto/Clip 1", clRed},
        {85, 193, "2", "Record track/Goto/Clip 2", clRed},
        {91, 199, "8", "Record track/Goto/Clip 8", clRed},
        {92, 86, "M-D1", "Selected Port D1", clRed},
        {99, 93, "M-D8", "Selected Port D8", clRed},
        {105, 99, "M-Asmb", "Selected Port A Assemble", clRed},
        {106, 100, "A-D1", "Port A D1", clRed},
        {113, 107, "A-D8", "Port A D8", clRed},
        {120, 114, "B-D1", "Port B D1", clRed},
        {127, 121, "B-D8", "Port B D8", clRed},
        {133, 127, "B-Asmb", "Port B Assemble", clRed},
        {143, 30, "Auto On", "P2:Mcn Auto Off", clRed},
        {144, 29, "Auto Off", "P2:Mcn Auto On", clRed},
        {147, 2, "[][]", "P2 Pause:Jog@0", clBlue},
        {156, 61, "All", "DVD: Cmds to All/Single", clRed},
        {157, 61, "Chase Bi", "Enable Biphase Chase", clBlue},
        {158, 71, "Locate1", "Locate & Entry In", clBlue},
        {159, 76, "Locate2", "Locate & Entry Out", clBlue},
        {160, 60, "Shift", "Shift Key", clYellow},
    });
}

// Shift is code 15 in this table but 60 in the machine table, so the same code means different
// keys depending on which table it is looked up in. EXPECT_STREQ compares every byte, so the
// trailing blank in captions such as "Enab In " is part of what is expected.
TEST(KeyFunctions, MonitorRowsAndTheEndsOfEachRange)
{
    expectrows(monitorfunctions, {
        {0, 0, "", "None", clSilver},
        {3, 64, "Uncal", "Set to Uncal", clFuchsia},
        {4, 65, "Cal-A", "Preset Level A", clFuchsia},
        {7, 68, "Cal-D", "Preset Level D", clFuchsia},
        {10, 82, "Centre", "Center", clTeal},
        {16, 48, "User-A", "Select Monitor Format Memory", clBlue},
        {25, 57, "User-J", "Select Monitor Format Memory", clBlue},
        {26, 15, "Shift", "Shift Key (sticky)", clYellow},
        {30, 5, "TV", "TV Monitor Enable", clOlive},
        {31, 11, "TV", "Toggle between TV/Film Monitor", clOlive},
        {32, 33, "Display", "Display Actie/Mute", clLime},
        {38, 34, "Inc", "Increment Uncal Cain", clBlack},
        {41, 43, "Attiv In", "View Active Inputs", clBlack},
        {43, 45, "Enab In ", "Enable Inputs", clMaroon},
        {45, 47, "Solo In ", "Solo Inputs", clMaroon},
        {49, 91, "Near.R", "Nearfield Right", clTeal},
    });
}

// Unlike the other two tables, the macro table has no None row: row 0 is code 1, Full. That
// matters for the fallback checked in the lookup test.
TEST(KeyFunctions, MacroRows)
{
    expectrows(macrofunctions, {
        {0, 1, "Full", "ZeRuvadu Enab/Disab Full Displa", clGray},
        {12, 20, "Delete", "Deletete current cue", clGray},
        {17, 66, "ZKLoop", "ZK Macro 65: Loop", clBlue},
        {29, 94, "<< ID", "ZK Macro 94: Prev", clBlue},
        {31, 83, "AllStop", "ZK Macro 83: All Stop, Chase Of", clNavy},
        {32, 84, "Locate", "ZK Macro 84: Locate key", clBlue},
    });
}

// Every code in the machine table is counted: 61 must appear three times, 142 twice and every
// other code once. The monitor and macro tables may hold no repeats at all, which is caught by any
// insert that finds its code already in the set.
TEST(KeyFunctions, OnlyTheTwoMachineCodesRepeat)
{
    std::multiset<int> machine;
    for (const TKeyFunction &f : machinefunctions)
        machine.insert(f.code);
    for (int code : machine)
        EXPECT_EQ(machine.count(code), code == 61 ? 3u : code == 142 ? 2u : 1u) << code;
    for (std::span<const TKeyFunction> t : {std::span<const TKeyFunction>(monitorfunctions),
                                            std::span<const TKeyFunction>(macrofunctions)}) {
        std::set<int> codes;
        for (const TKeyFunction &f : t)
            EXPECT_TRUE(codes.insert(f.code).second) << f.code;
    }
}

// findfunctionrow returns the last row holding the code, so 61 finds row 157 rather than 45, and
// 142 finds row 26 rather than 14; it returns -1 when no row holds the code. keyfunction then
// gives that row, or row 0 on -1. In the macro table row 0 is Full, so the absent code 0 shows
// Full in grey.
TEST(KeyFunctions, LookupTakesTheLastRowAndFallsBackToRowZero)
{
    struct Case {
        std::span<const TKeyFunction> table;
        int code;
        int row;         // findfunctionrow
        const char *caption;
        TColor colour;
    };
    const Case cases[] = {
        {machinefunctions, 61, 157, "Chase Bi", clBlue},
        {machinefunctions, 142, 26, "Goto In", clBlue},
        {machinefunctions, 73, 17, "Off", clLime},
        {machinefunctions, 60, 160, "Shift", clYellow},
        {machinefunctions, 200, -1, "", clSilver},
        {machinefunctions, 999, -1, "", clSilver},
        {monitorfunctions, 99, -1, "", clSilver},
        {monitorfunctions, 15, 26, "Shift", clYellow},
        {macrofunctions, 0, -1, "Full", clGray},
        {macrofunctions, 84, 32, "Locate", clBlue},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(findfunctionrow(c.table, c.code), c.row) << c.code;
        EXPECT_STREQ(keyfunction(c.table, c.code).caption, c.caption) << c.code;
        EXPECT_EQ(keyfunction(c.table, c.code).colour, c.colour) << c.code;
    }
    // The fallback row's description is checked as well, to show that keyfunction gives the whole
    // of row 0 and not only its caption and colour.
    EXPECT_STREQ(keyfunction(monitorfunctions, 99).description, "None");
}

// macroname gives the macro table's caption for a code the table holds, and the code in decimal
// otherwise. Code 0 comes back as "0" even though keyfunction falls back to Full for it, so
// macroname does not take the row-0 fallback.
TEST(KeyFunctions, Macroname)
{
    EXPECT_EQ(macroname(66), "ZKLoop");
    EXPECT_EQ(macroname(0), "0");
    EXPECT_EQ(macroname(5), "5");
    EXPECT_EQ(macroname(1), "Full");
    EXPECT_EQ(macroname(255), "255");
}

// Entry k of machinedefaults and of monitordefaults is the code of default key k. Each code is
// looked up in its own table, and its caption is compared for all 22 keys.
TEST(KeyFunctions, DefaultKeysCarryTheirCaptions)
{
    const char *machine[22] = {"Jog", "1", "2", "3", "4", "5", "6", "7", "8", "Shut", "I.RPlay",
                               "Again", "Bank", "Locate1", "Port", "Off", "<<", "<", "[]", ">", ">>", "On"};
    const char *monitor[22] = {"Cal-B", "Left", "Right", "Centre", "Sub", "Sur.L.", "Sur.R.", "Rear.L.",
                               "Rear.R.", "Cal-A", "Mute Out", "Solo In ", "Display", "User-F", "User-G",
                               "Cut", "User-A", "User-B", "User-C", "User-D", "User-E", "Dim"};
    for (int k = 0; k < 22; ++k) {
        EXPECT_STREQ(keyfunction(machinefunctions, machinedefaults[std::size_t(k)]).caption, machine[k]) << k;
        EXPECT_STREQ(keyfunction(monitorfunctions, monitordefaults[std::size_t(k)]).caption, monitor[k]) << k;
    }
}

// clTeal converts to red 0, green 0x80 and blue 0x80, and the converted colour is fully opaque.
TEST(KeyFunctions, ColourToQColor)
{
    EXPECT_EQ(toQColor(clTeal), QColor(0x00, 0x80, 0x80));
    EXPECT_EQ(toQColor(clFuchsia).alpha(), 255);
}

TEST(UserKeys, CaptionOfTheSlotsFormat)
{
    TMonitorKbd m;
    m.setdefaults();
    EXPECT_EQ(m.usercaption(56, false), "StereoD2");
    EXPECT_EQ(m.usercaption(56, true), "User-I"); // slot 16 does not exist
    EXPECT_EQ(m.usercaption(57, true), "User-J");
    EXPECT_EQ(m.usercaption(60, true), "");      // code 60 has no row: row 0
    m.setFormatassign(0, 40);   // names no format
    // Slot 0 is User-A, code 48, on the normal layer. A slot value that names no format gives an
    // empty caption rather than the table caption User-A, unlike a missing slot, which keeps the
    // table caption.
    EXPECT_EQ(m.usercaption(48, false), "");
    m.setFormatassign(0, 16);
    EXPECT_EQ(m.usercaption(48, false), "");
    m.setFormatassign(0, 15);
    EXPECT_EQ(m.usercaption(48, false), m.formatname(15));
}

} // namespace
