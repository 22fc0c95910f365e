/*
 * Defines the three key-function tables declared in the header and the lookups over them. A key
 * stores only a function code. functiontable picks a table from a list kind, and findfunctionrow
 * scans that table for the code. keyfunction and macroname then turn the result into a row to draw
 * or a caption, each with its own fallback when the code is absent. The tables are built at
 * compile time, and static_asserts check every caption and description against the capacities in
 * TKeyFunction, so a row that breaks them stops the build. The header's extern declarations, seen
 * first, give these constexpr tables external linkage; without them each const table would stay
 * internal to this file.
 */
#include "keyfunctions.h"

using namespace keycolours;

namespace {

// Counts characters up to the terminating zero. It is written out by hand because std::strlen
// cannot be used in a constant expression, and fitscapacity must run inside static_assert.
// Example: "Mark Out" gives 8.
constexpr int textlength(const char *s)
{
    int n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

// Serves all three table sizes through N. Lengths equal to a capacity pass: the caption "Enab In "
// counts 8 with its trailing space and fits exactly, and the description of macro row 0 reaches
// exactly 31.
template <std::size_t N>
constexpr bool fitscapacity(const std::array<TKeyFunction, N> &table)
{
    // Suppose an initialiser list held fewer rows than the array size. The missing rows would be
    // value-initialised with null text pointers, and reading through a null pointer is not allowed
    // in constant evaluation. So a short table also fails to compile here, not only an over-long
    // text.
    for (const TKeyFunction &f : table)
        if (textlength(f.caption) > TKeyFunction::captionCapacity
            || textlength(f.description) > TKeyFunction::descriptionCapacity)
            return false;
    return true;
}

} // namespace

// Function list for keyboard type 0, list kind 0. The trailing number on each row is its row
// index, not its code. Keys hold codes, and rows are found by searching. Row 0, with code 0, is
// where keyfunction falls back for an unknown code. Codes repeat: 142 is at rows 14 and 26, and 61
// at rows 45, 156 and 157. So a search for 142 ends on row 26 ("Goto In") and a search for 61 ends
// on row 157 ("Chase Bi"). Moving a duplicate row changes which description and colour that code
// shows.
constexpr std::array<TKeyFunction, 161> machinefunctions = {{
    {0, "", "None", clSilver}, // 0
    {64, "[]", "Stop", clBlue}, // 1
    {65, ">", "Play/Unrecord", clBlue}, // 2
    {66, "<", "Reverse Play", clBlue}, // 3
    {67, ">>", "Fwd key", clBlue}, // 4
    {68, "<<", "Rvs key", clBlue}, // 5
    {69, "Jog", "Jog", clBlue}, // 6
    {70, "Shut", "Shuttle", clBlue}, // 7
    {128, "Bank", "Record/Locate Cue Bank", clRed}, // 8
    {131, "Again", "Again + Play", clBlue}, // 9
    {132, "I.Fwd", "Instant Forward play", clBlue}, // 10
    {133, "I.RPlay", "Instant Replay", clBlue}, // 11
    {134, "-", "Step Back", clBlue}, // 12
    {135, "+", "Step Fwd", clBlue}, // 13
    {142, "Cue In", "Locate Rec In", clBlue}, // 14
    {147, "Pre-Roll", "Locate Pre-Roll before Rec In", clBlue}, // 15
    {72, "On", "Edit On", clRed}, // 16
    {73, "Off", "Edit Off", clLime}, // 17
    {74, "Chase-A", "Chase On/Off Machine A", clBlue}, // 18
    {75, "Chase-B", "Chase On/Off Machine B", clBlue}, // 19
    {137, "Port", "Select Command Port", clTeal}, // 20
    {77, "Loop", "Loop goto1 & goto2", clBlue}, // 21
    {78, "In", "Mark/Set/Modify In - See Menu", clBlue}, // 22
    {79, "Out", "Mark/Set/Modify Out - See Menu", clBlue}, // 23
    {140, "Mark In", "Mark In & Display", clTeal}, // 24
    {141, "Mark Out", "Mark Out & Display", clTeal}, // 25
    {142, "Goto In", "Locate In", clBlue}, // 26
    {144, "GotoOut", "Locate out", clBlue}, // 27
    {16, "Eject", "Eject Tape/DVD", clTeal}, // 28
    {160, "Loc-1", "Locate Cue 1", clTeal}, // 29
    {161, "Loc-2", "Locate Cue 2", clTeal}, // 30
    {162, "Loc-3", "Locate Cue 3", clTeal}, // 31
    {163, "Loc-4", "Locate Cue 4", clTeal}, // 32
    {164, "Loc-5", "Locate Cue 5", clTeal}, // 33
    {165, "Loc-6", "Locate Cue 6", clTeal}, // 34
    {166, "Loc-7", "Locate Cue 7", clTeal}, // 35
    {167, "Loc-8", "Locate Cue 8", clTeal}, // 36
    {168, "Loop-1", "Loop 1", clTeal}, // 37
    {169, "Loop-2", "Loop 2", clTeal}, // 38
    {170, "Loop-3", "Loop 3", clTeal}, // 39
    {171, "Loop-4", "Loop 4", clTeal}, // 40
    {172, "Loop-5", "Loop 5", clTeal}, // 41
    {173, "Loop-6", "Loop 6", clTeal}, // 42
    {174, "Loop-7", "Loop 7", clTeal}, // 43
    {175, "Loop-8", "Loop 8", clTeal}, // 44
    {61, "Enab GPO", "Enable All GPO Outputs", clOlive}, // 45
    {176, "GPO-1", "Activate GPO1 when depressed", clTeal}, // 46
    {177, "GPO-2", "Activate GPO2 when depressed", clTeal}, // 47
    {178, "GPO-3", "Activate GPO3 when depressed", clTeal}, // 48
    {179, "GPO-4", "Activate GPO4 when depressed", clTeal}, // 49
    {180, "GPO-5", "Activate GPO5 when depressed", clTeal}, // 50
    {181, "GPO-6", "Activate GPO6 when depressed", clTeal}, // 51
    {182, "GPO-7", "Activate GPO7 when depressed", clTeal}, // 52
    {183, "GPO-8", "Activate GPO8 when depressed", clTeal}, // 53
    {184, "GPO-9", "Activate GPO9 when depressed", clTeal}, // 54
    {185, "GPO-10", "Activate GPO10 when depressed", clTeal}, // 55
    {186, "GPO-11", "Activate GPO11 when depressed", clTeal}, // 56
    {187, "GPO-12", "Activate GPO12 when depressed", clTeal}, // 57
    {248, "Macro A", "Jy ZK/QK Macro A", clBlue}, // 58
    {249, "Macro B", "Jy ZK/QK Macro B", clBlue}, // 59
    {250, "Macro C", "Jy ZK/QK Macro C", clBlue}, // 60
    {251, "Macro D", "Jy ZK/QK Macro D", clBlue}, // 61
    {252, "Macro E", "Jy ZK/QK Macro E", clBlue}, // 62
    {253, "Macro F", "Jy ZK/QK Macro F", clBlue}, // 63
    {254, "Macro G", "Jy ZK/QK Macro G", clBlue}, // 64
    {255, "Macro H", "Jy ZK/QK Macro H", clBlue}, // 65
    {240, "JySrvr A", "ZeRuvadu Macro A", clGreen}, // 66
    {241, "JySrvr B", "ZeRuvadu Macro B", clGreen}, // 67
    {242, "JySrvr C", "ZeRuvadu Macro C", clGreen}, // 68
    {243, "JySrvr D", "ZeRuvadu Macro D", clGreen}, // 69
    {244, "JySrvr E", "ZeRuvadu Macro E", clGreen}, // 70
    {245, "JySrvr F", "ZeRuvadu Macro F", clGreen}, // 71
    {246, "JySrvr G", "ZeRuvadu Macro G", clGreen}, // 72
    {247, "JySrvr H", "ZeRuvadu Macro H", clGreen}, // 73
    {80, "Gen", "Zov Select Generator", clGreen}, // 74
    {81, "Mcn-A", "Zov Select Machine A", clGreen}, // 75
    {82, "Mcn-B", "Zov Select Machine B", clGreen}, // 76
    {83, "Mcn-C", "Zov Select Machine C", clGreen}, // 77
    {84, "Mcn-D", "Zov Select Machine D", clGreen}, // 78
    {85, "Mcn-E", "Zov Select Machine E", clGreen}, // 79
    {56, "X Chase", "ZOV: Chase Selected Machine", clBlue}, // 80
    {57, "X RecEnb", "ZOV: Record Enable Selected Mac", clRed}, // 81
    {58, "X Master", "ZOV: Select Selected Machine as", clBlue}, // 82
    {146, "X C.Here", "ZOV: Chase Here, set offset and", clBlue}, // 83
    {192, "1", "Record Track/Goto/Clip 1", clRed}, // 84
    {193, "2", "Record track/Goto/Clip 2", clRed}, // 85
    {194, "3", "Record track/Goto/Clip 3", clRed}, // 86
    {195, "4", "Record track/Goto/Clip 4", clRed}, // 87
    {196, "5", "Record track/Goto/Clip 5", clRed}, // 88
    {197, "6", "Record track/Goto/Clip 6", clRed}, // 89
    {198, "7", "Record track/Goto/Clip 7", clRed}, // 90
    {199, "8", "Record track/Goto/Clip 8", clRed}, // 91
    {86, "M-D1", "Selected Port D1", clRed}, // 92
    {87, "M-D2", "Selected Port D2", clRed}, // 93
    {88, "M-D3", "Selected Port D3", clRed}, // 94
    {89, "M-D4", "Selected Port D4", clRed}, // 95
    {90, "M-D5", "Selected Port D5", clRed}, // 96
    {91, "M-D6", "Selected Port D6", clRed}, // 97
    {92, "M-D7", "Selected Port D7", clRed}, // 98
    {93, "M-D8", "Selected Port D8", clRed}, // 99
    {94, "M-A1", "Selected Port Audio 1", clRed}, // 100
    {95, "M-A2", "Selected Port Audio 2", clRed}, // 101
    {96, "M-TC", "Selected Port TC/Audio 3", clRed}, // 102
    {97, "M-A4", "Selected Port Audio 4", clRed}, // 103
    {98, "M-Video", "Selected Port A Video", clRed}, // 104
    {99, "M-Asmb", "Selected Port A Assemble", clRed}, // 105
    {100, "A-D1", "Port A D1", clRed}, // 106
    {101, "A-D2", "Port A D2", clRed}, // 107
    {102, "A-D3", "Port A D3", clRed}, // 108
    {103, "A-D4", "Port A D4", clRed}, // 109
    {104, "A-D5", "Port A D5", clRed}, // 110
    {105, "A-D6", "Port A D6", clRed}, // 111
    {106, "A-D7", "Port A D7", clRed}, // 112
    {107, "A-D8", "Port A D8", clRed}, // 113
    {108, "A-A1", "Port A Audio 1", clRed}, // 114
    {109, "A-A2", "Port A Audio 2", clRed}, // 115
    {110, "A-TC", "Port A TC/Audio 3", clRed}, // 116
    {111, "A-A4", "Port A Audio 4", clRed}, // 117
    {112, "A-Video", "Port A Video", clRed}, // 118
    {113, "A-Asmb", "Port A Assemble", clRed}, // 119
    {114, "B-D1", "Port B D1", clRed}, // 120
    {115, "B-D2", "Port B D2", clRed}, // 121
    {116, "B-D3", "Port B D3", clRed}, // 122
    {117, "B-D4", "Port B D4", clRed}, // 123
    {118, "B-D5", "Port B D5", clRed}, // 124
    {119, "B-D6", "Port B D6", clRed}, // 125
    {120, "B-D7", "Port B D7", clRed}, // 126
    {121, "B-D8", "Port B D8", clRed}, // 127
    {122, "B-A1", "Port B Audio 1", clRed}, // 128
    {123, "B-A2", "Port B Audio 2", clRed}, // 129
    {124, "B-TC", "Port B TC/Audio 3", clRed}, // 130
    {125, "B-A4", "Port B Audio 4", clRed}, // 131
    {126, "B-Video", "Port B Video", clRed}, // 132
    {127, "B-Asmb", "Port B Assemble", clRed}, // 133
    {15, "Unlace", "P2:Unlace", clBlue}, // 134
    {22, "PVW", "P2:Preview", clLime}, // 135
    {20, "Auto", "P2:Auto-Record", clRed}, // 136
    {21, "RVW", "P2:Review", clLime}, // 137
    {24, "Rhs", "P2:Monitor Auto", clLime}, // 138
    {25, "RPly", "P2:Monitor Playback", clLime}, // 139
    {26, "EE", "P2:Monitor EE", clLime}, // 140
    {27, "Mark In", "P2:Mark-In on Mcn", clBlue}, // 141
    {28, "Mark Out", "P2:Mark-Out on Mcn", clBlue}, // 142
    {30, "Auto On", "P2:Mcn Auto Off", clRed}, // 143
    {29, "Auto Off", "P2:Mcn Auto On", clRed}, // 144
    {14, "Chase", "P2:Chase", clBlue}, // 145
    {1, "[]", "P2: Stop", clBlue}, // 146
    {2, "[][]", "P2 Pause:Jog@0", clBlue}, // 147
    {3, ">", "P2:Play", clBlue}, // 148
    {5, ">>>", "P2:Fast Fwd", clBlue}, // 149
    {6, "<<<", "P2:Fast Rvs", clBlue}, // 150
    {17, "Record", "P2:Record", clRed}, // 151
    {18, "Edit-On", "P2:Edit On", clRed}, // 152
    {19, "Edit-Of", "P2:Edit Off", clRed}, // 153
    {63, "Clip/Mos", "Keldra: Sel Clip Mosaic Insert", clTeal}, // 154
    {7, "Enter", "DVD: Enter", clGreen}, // 155
    {61, "All", "DVD: Cmds to All/Single", clRed}, // 156
    {61, "Chase Bi", "Enable Biphase Chase", clBlue}, // 157
    {71, "Locate1", "Locate & Entry In", clBlue}, // 158
    {76, "Locate2", "Locate & Entry Out", clBlue}, // 159
    {60, "Shift", "Shift Key", clYellow}, // 160
}};

// Function list for keyboard type 1, list kind 1. It is laid out like the machine table, with row
// 0 as the code-0 fallback. Its codes are all distinct, so each code present finds a single row.
// Captions do repeat: codes 5 and 11 both read "TV" and differ only in their descriptions. Codes
// 48 to 57 share one description and differ only in caption.
constexpr std::array<TKeyFunction, 50> monitorfunctions = {{
    {0, "", "None", clSilver}, // 0
    {1, "Cut", "Mute All Outputs", clRed}, // 1
    {2, "Dim", "Dim", clGreen}, // 2
    {64, "Uncal", "Set to Uncal", clFuchsia}, // 3
    {65, "Cal-A", "Preset Level A", clFuchsia}, // 4
    {66, "Cal-B", "Preset Level B", clFuchsia}, // 5
    {67, "Cal-C", "Preset Level C", clFuchsia}, // 6
    {68, "Cal-D", "Preset Level D", clFuchsia}, // 7
    {80, "Left", "Left", clTeal}, // 8
    {81, "Right", "Right", clTeal}, // 9
    {82, "Centre", "Center", clTeal}, // 10
    {83, "Sub", "Sub Woofer output", clTeal}, // 11
    {84, "Sur.L.", "Surround: Left", clTeal}, // 12
    {85, "Sur.R.", "Surround: Right", clTeal}, // 13
    {86, "Rear.L.", "Surround: Rear Left", clTeal}, // 14
    {87, "Rear.R.", "Surround: Rear Right", clTeal}, // 15
    {48, "User-A", "Select Monitor Format Memory", clBlue}, // 16
    {49, "User-B", "Select Monitor Format Memory", clBlue}, // 17
    {50, "User-C", "Select Monitor Format Memory", clBlue}, // 18
    {51, "User-D", "Select Monitor Format Memory", clBlue}, // 19
    {52, "User-E", "Select Monitor Format Memory", clBlue}, // 20
    {53, "User-F", "Select Monitor Format Memory", clBlue}, // 21
    {54, "User-G", "Select Monitor Format Memory", clBlue}, // 22
    {55, "User-H", "Select Monitor Format Memory", clBlue}, // 23
    {56, "User-I", "Select Monitor Format Memory", clBlue}, // 24
    {57, "User-J", "Select Monitor Format Memory", clBlue}, // 25
    {15, "Shift", "Shift Key (sticky)", clYellow}, // 26
    {3, "Mono", "Mono Downmix", clLime}, // 27
    {4, "Stereo", "Stereo Downmix", clLime}, // 28
    {10, "Film", "Film Monitor Enable", clOlive}, // 29
    {5, "TV", "TV Monitor Enable", clOlive}, // 30
    {11, "TV", "Toggle between TV/Film Monitor", clOlive}, // 31
    {33, "Display", "Display Actie/Mute", clLime}, // 32
    {7, "Spk Bank", "Speaker Bank", clLime}, // 33
    {8, "I.Encode", "Insert Encoder", clLime}, // 34
    {9, "I.Decode", "Insert Decoder", clLime}, // 35
    {12, "Pec", "Select/assign Pec group", clTeal}, // 36
    {13, "Direct", "Select/assign Direct group", clTeal}, // 37
    {34, "Inc", "Increment Uncal Cain", clBlack}, // 38
    {35, "Dec", "Decrement Uncal Gain", clBlack}, // 39
    {42, "Actv Out", "View Active Outputs", clBlack}, // 40
    {43, "Attiv In", "View Active Inputs", clBlack}, // 41
    {44, "Enab Out", "Enable Speakers", clBlack}, // 42
    {45, "Enab In ", "Enable Inputs", clMaroon}, // 43
    {46, "Mute Out", "Mute Speakers", clBlack}, // 44
    {47, "Solo In ", "Solo Inputs", clMaroon}, // 45
    {88, "LE", "Left Extra", clTeal}, // 46
    {89, "RE", "Right Extra", clTeal}, // 47
    {90, "Near.L", "Nearfield Left", clTeal}, // 48
    {91, "Near.R", "Nearfield Right", clTeal}, // 49
}};

// Row 0 is the code 1: no row holds 0. Row 17 pairs the code 66 with "Macro 65".
constexpr std::array<TKeyFunction, 33> macrofunctions = {{
    {1, "Full", "ZeRuvadu Enab/Disab Full Displa", clGray}, // 0
    {2, "Cue List", "ZeRuvadu Enab/Disab Cue List", clGray}, // 1
    {3, "MinMax", "ZeRuvadu MinMax", clGray}, // 2
    {11, "* Enab", "Prec/Next * Only", clGray}, // 3
    {12, "Prev", "Select Previous Cue", clGray}, // 4
    {13, "Next", "Select Next Cue", clGray}, // 5
    {14, "Go Next", "Goto Next", clGray}, // 6
    {15, "Follow", "Cue list follows code", clGray}, // 7
    {16, "Mark In", "Mark In Point", clRed}, // 8
    {17, "Mark Out", "Mark Out Point", clRed}, // 9
    {18, "Inc In", "Increment In point", clGray}, // 10
    {19, "Dec In", "Decrement In point", clGray}, // 11
    {20, "Delete", "Deletete current cue", clGray}, // 12
    {21, "Download", "Download cue list", clGray}, // 13
    {22, "Next", "Select Next Row", clGray}, // 14
    {23, "Prev", "Select Prev Row", clGray}, // 15
    {24, "Insert", "Insert Cue", clGray}, // 16
    {66, "ZKLoop", "ZK Macro 65: Loop", clBlue}, // 17
    {68, "Rst Shif", "ZK Macro 68: Shifter Reset", clGray}, // 18
    {69, "Shift -", "ZK Macro 69: Shifter Decrement", clGray}, // 19
    {70, "Shift +", "ZK Macro 70: Shifter Increment", clGray}, // 20
    {73, "Mark", "ZK Macro 73: Mark", clGray}, // 21
    {74, "I-Rec", "ZK Macro 74: Instant Record", clRed}, // 22
    {75, "Out-Enab", "ZK Macro 75: Out point Enable", clRed}, // 23
    {76, "Rehearse", "ZK Macro 76: Rehearse Loop", clLime}, // 24
    {77, "Review", "ZK Macro 77: Review Loop", clYellow}, // 25
    {78, "Auto", "ZK Macro 78: Auto Record Loop", clRed}, // 26
    {79, "Manual", "ZK Macro 79: Manual Record Loop", clRed}, // 27
    {80, "Mute", "ZK Macro 80: LS Mute", clGray}, // 28
    {94, "<< ID", "ZK Macro 94: Prev", clBlue}, // 29
    {95, "ID >>", "ZK Macro 95: Next", clBlue}, // 30
    {83, "AllStop", "ZK Macro 83: All Stop, Chase Of", clNavy}, // 31
    {84, "Locate", "ZK Macro 84: Locate key", clBlue}, // 32
}};

// These checks are evaluated over every row at compile time, so the capacities declared in
// TKeyFunction are enforced before the program can run.
static_assert(fitscapacity(machinefunctions));
static_assert(fitscapacity(monitorfunctions));
static_assert(fitscapacity(macrofunctions));

// Each std::array converts to a span viewing the whole constant table. Kinds other than 0, 1 and
// 129 give an empty span. For example, functiontable(2) returns no rows, and findfunctionrow then
// returns -1 for every code.
std::span<const TKeyFunction> functiontable(int listkind)
{
    // Only these three exact values select a table; nearby kinds such as 128 or 130 take the
    // default.
    switch (listkind) {
    case 0:
        return machinefunctions;
    case 1:
        return monitorfunctions;
    case 129:
        return macrofunctions;
    default:
        return {};
    }
}

// Each stored uint16 code is widened to int before the comparison. So a negative code, or one
// above 65535, matches no row and the result stays -1.
int findfunctionrow(std::span<const TKeyFunction> table, int code)
{
    // The whole table is searched: a later row with the same code wins.
    int row = -1;
    // The loop has no early exit; row is overwritten on every match. For code 142 in the machine
    // table, row becomes 14 and then 26, and 26 is returned. Stopping at the first match would
    // return 14 instead.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (int(table[i].code) == code)
            row = int(i);
    return row;
}

// A missing code becomes row 0. In the machine and monitor tables that is the silver "None" row,
// so an unknown code such as 300 draws as "None". In the macro table, row 0 is the "Full"
// function, so a lookup of code 0 there returns "Full".
const TKeyFunction &keyfunction(std::span<const TKeyFunction> table, int code)
{
    const int row = findfunctionrow(table, code);
    return table[std::size_t(row < 0 ? 0 : row)];
}

// Searches the macro table directly rather than through keyfunction, because the fallback differs:
// an absent code gives its decimal text, not row 0. Examples: 66 gives "ZKLoop" from row 17, 67
// gives "67", and 0 gives "0" because no macro row holds 0. A negative number keeps its sign, so
// -5 gives "-5".
QString macroname(int number)
{
    const int row = findfunctionrow(macrofunctions, number);
    // Only the caption is used; captiontext reads it as Latin-1, and it is at most 8 characters.
    return row < 0 ? QString::number(number) : macrofunctions[std::size_t(row)].captiontext();
}
