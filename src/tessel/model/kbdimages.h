#pragma once
// The two keyboard images (machine control and monitor control) and the monitor
// format record. The bytes are at once the program's data, the key-definition file
// and what the device link transfers, so every offset below is fixed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QString>

#include "byteorder.h"

// Half-decibel level text: sign, whole dB, ".", 0 or 5, "dB"; d = value - zero
// (taken in 64 bits, so any two ints give their true difference).
QString leveltext(int value, int zero);

// One monitor format, 17 bytes: name (length byte + 8 characters), the packed
// input and mix bytes, masks, one carried byte and two trims.
struct TMonFormat {
    static constexpr std::size_t size = 17;
    static constexpr std::size_t namelenOffset = 0;
    static constexpr std::size_t nameOffset = 1;
    static constexpr std::size_t nameCapacity = 8;
    static constexpr std::size_t inputmodeOffset = 9;
    static constexpr std::size_t mixmodeOffset = 10;
    static constexpr std::size_t inmaskOffset = 11;
    static constexpr std::size_t outmask1Offset = 12;
    static constexpr std::size_t outmask2Offset = 13;
    static constexpr std::size_t carriedOffset = 14; // only carried, never read
    static constexpr std::size_t inputtrimOffset = 15;
    static constexpr std::size_t stereotrimOffset = 16;

    static constexpr int inputtrimZero = 30; // half-dB steps, 30 = 0 dB
    static constexpr int inputtrimMax = 60;
    static constexpr int stereotrimZero = 0;
    static constexpr int stereotrimMax = 12;

    std::array<std::uint8_t, size> bytes{};

    // The fields of bytes 9 and 10 as the editor shows them.
    struct Modes {
        int channel = 0;    // 0..7 = "A".."H"
        int inputtype = 0;  // 0 "Multi", 1 "Stereo"
        int pair = 0;       // 0..3 = "Stereo 1".."Stereo 4"
        bool lrextra = false;
        bool imax = false;
        int surround = 0;   // 0 "Off" .. 4 "LBBR"; stored 5..7 read as 4
        int lcrorder = 0;   // 0 "LRC", 1 "LCR"
        int lfesource = 0;  // 0 "LFE", 1 "LFE LP", 2 "Sum", 3 "Sum LP"
        int subgain = 0;    // 0 "Off", 1 "0dB", 2 "-10 dB", 3 "-7dB"
        bool operator==(const Modes &) const = default;
    };

    // Name as shown: the length byte is cut to the 8 characters the record holds.
    QString name() const;
    // Stores up to 8 characters; the length byte is the stored count.
    void setName(const QString &name);

    std::uint8_t inputmode() const { return bytes[inputmodeOffset]; }
    std::uint8_t mixmode() const { return bytes[mixmodeOffset]; }
    std::uint8_t inmask() const { return bytes[inmaskOffset]; }
    std::uint8_t outmask1() const { return bytes[outmask1Offset]; }
    std::uint8_t outmask2() const { return bytes[outmask2Offset]; }
    std::uint8_t inputtrim() const { return bytes[inputtrimOffset]; }
    std::uint8_t stereotrim() const { return bytes[stereotrimOffset]; }
    void setInmask(std::uint8_t v) { bytes[inmaskOffset] = v; }
    void setOutmask1(std::uint8_t v) { bytes[outmask1Offset] = v; }
    void setOutmask2(std::uint8_t v) { bytes[outmask2Offset] = v; }
    void setInputtrim(std::uint8_t v) { bytes[inputtrimOffset] = v; }
    void setStereotrim(std::uint8_t v) { bytes[stereotrimOffset] = v; }

    Modes unpack() const;
    // Writes bytes 9 and 10 from the fields; nothing else changes.
    void pack(const Modes &m);

    static std::uint8_t packinputmode(const Modes &m);
    static std::uint8_t packmixmode(const Modes &m);

    // "+1.5dB" style text of a trim relative to its zero value.
    QString inputtrimtext() const { return leveltext(inputtrim(), inputtrimZero); }
    QString stereotrimtext() const { return leveltext(stereotrim(), stereotrimZero); }

    bool operator==(const TMonFormat &) const = default;
};
static_assert(sizeof(TMonFormat::bytes) == 17);

// Display names of the packed fields, indexed by the field's value.
extern const std::array<const char *, 8> channelnames;    // "A".."H"
extern const std::array<const char *, 2> inputtypenames;  // "Multi", "Stereo"
extern const std::array<const char *, 4> pairnames;       // "Stereo 1".."Stereo 4"
extern const std::array<const char *, 5> surroundnames;   // "Off".."LBBR"
extern const std::array<const char *, 2> lcrordernames;   // "LRC", "LCR"
extern const std::array<const char *, 4> lfesourcenames;  // "LFE".."Sum LP"
extern const std::array<const char *, 4> subgainnames;    // "Off".."-7dB"

// The sixteen formats a fresh monitor image starts with.
extern const std::array<TMonFormat, 16> defaultformats;

// Default key codes of key1..key22, set into the keys when a keyboard type is chosen.
extern const std::array<std::uint8_t, 22> machinedefaults;
extern const std::array<std::uint8_t, 22> monitordefaults;

// What both images share: type field and key codes at the same offsets.
template <std::size_t N>
struct TKbdImage {
    static constexpr std::size_t size = N;
    static constexpr std::size_t kbdtypeOffset = 0;  // u32 little-endian
    static constexpr std::size_t keycodesOffset = 4;
    static constexpr std::size_t keycount = 22;      // key1..key22

    std::array<std::uint8_t, N> bytes{};

    std::uint32_t kbdtype() const { return byteorder::getle32(bytes.data() + kbdtypeOffset); }
    void setKbdtype(std::uint32_t type) { byteorder::setle32(bytes.data() + kbdtypeOffset, type); }

    // k = 0..21; out of range reads 0 and writes nothing.
    std::uint8_t keycode(int k) const
    {
        return k >= 0 && k < int(keycount) ? bytes[keycodesOffset + std::size_t(k)] : 0;
    }
    void setKeycode(int k, std::uint8_t code)
    {
        if (k >= 0 && k < int(keycount))
            bytes[keycodesOffset + std::size_t(k)] = code;
    }
};

// Machine-control image, 484 bytes (keyboard type 0).
struct TMachineKbd : TKbdImage<484> {
    static constexpr std::size_t unitconfigOffset = 26;   // carried only
    static constexpr std::size_t portaconfigOffset = 42;  // carried only
    static constexpr std::size_t portbconfigOffset = 58;  // carried only
    static constexpr std::size_t configSize = 16;
    static constexpr std::size_t cuesOffset = 74;
    static constexpr std::size_t cuecount = 32;
    static constexpr std::size_t cueSize = 6;             // timecode, clip (u16 big-endian)
    static constexpr std::size_t loopsOffset = 266;
    static constexpr std::size_t loopcount = 16;
    static constexpr std::size_t loopSize = 10;           // In, Out, settings/clip
    static constexpr std::size_t gposOffset = 426;
    static constexpr std::size_t gpocount = 12;
    static constexpr std::size_t gpoSize = 4;
    static constexpr std::size_t macrosOffset = 474;
    static constexpr std::size_t macrocount = 8;
    static constexpr std::size_t spareOffset = 482;
    static constexpr std::size_t spareSize = 2;

    static constexpr std::size_t loopInOffset = 0;        // within a loop
    static constexpr std::size_t loopOutOffset = 4;
    static constexpr std::size_t loopclipOffset = 8;

    // n = 1..32 / 1..16 / 1..12: offset of cue, loop, GPO n in the image. A number
    // outside gives size, where no field starts: the accessors below then read and write
    // nothing; code that indexes bytes itself must check n first.
    static constexpr std::size_t cueOffset(int n)
    {
        return n >= 1 && n <= int(cuecount) ? cuesOffset + cueSize * std::size_t(n - 1) : size;
    }
    static constexpr std::size_t loopOffset(int n)
    {
        return n >= 1 && n <= int(loopcount) ? loopsOffset + loopSize * std::size_t(n - 1) : size;
    }
    static constexpr std::size_t gpoOffset(int n)
    {
        return n >= 1 && n <= int(gpocount) ? gposOffset + gpoSize * std::size_t(n - 1) : size;
    }

    // The timecodes of the image, each named by its field and number: cue n (1..32),
    // the In and Out of loop n (1..16), GPO n (1..12). Four packed-BCD bytes, hours first.
    enum class TcField { Cue, LoopIn, LoopOut, Gpo };
    static constexpr int count(TcField field)
    {
        return field == TcField::Cue ? int(cuecount) : field == TcField::Gpo ? int(gpocount) : int(loopcount);
    }
    // A number outside its field gives an empty timecode and writes nothing.
    std::array<std::uint8_t, 4> timecode(TcField field, int n) const;
    void setTimecode(TcField field, int n, const std::array<std::uint8_t, 4> &tc);

    // The same by offset, for code that walks the layout. Only an offset where a
    // timecode starts is accepted; any other gives an empty timecode and writes nothing.
    std::array<std::uint8_t, 4> timecode(std::size_t offset) const;
    void setTimecode(std::size_t offset, const std::array<std::uint8_t, 4> &tc);
    static bool istimecode(std::size_t offset);

    // n = 1..32 / 1..16; outside reads 0 and writes nothing.
    std::uint16_t cueclip(int n) const;
    void setCueclip(int n, std::uint16_t clip);
    // Loop bytes 8 and 9 read as one big-endian clip number.
    std::uint16_t loopclip(int n) const;
    void setLoopclip(int n, std::uint16_t clip);

    // i = 0..7 (macro keys A..H)
    std::uint8_t macro(int i) const;
    void setMacro(int i, std::uint8_t number);

    // Contents set when the main window is created: cues 1 to 4 at 01:01:01:01.
    void setdefaults();
};
static_assert(sizeof(TMachineKbd::bytes) == 484);
static_assert(TMachineKbd::cuesOffset + TMachineKbd::cuecount * TMachineKbd::cueSize == TMachineKbd::loopsOffset);
static_assert(TMachineKbd::loopsOffset + TMachineKbd::loopcount * TMachineKbd::loopSize == TMachineKbd::gposOffset);
static_assert(TMachineKbd::gposOffset + TMachineKbd::gpocount * TMachineKbd::gpoSize == TMachineKbd::macrosOffset);
static_assert(TMachineKbd::spareOffset + TMachineKbd::spareSize == TMachineKbd::size);

// Monitor-control image, 364 bytes (keyboard type 1).
struct TMonitorKbd : TKbdImage<364> {
    static constexpr std::size_t unitconfigOffset = 26;   // carried only
    static constexpr std::size_t unitconfigSize = 16;
    static constexpr std::size_t formatassignOffset = 42;
    static constexpr std::size_t slotcount = 16;
    static constexpr std::size_t formatsOffset = 58;
    static constexpr std::size_t formatcount = 16;
    static constexpr std::size_t outtrimsOffset = 330;
    static constexpr std::size_t outtrimcount = 16;
    static constexpr std::size_t pecdirOffset = 346;      // carried only
    static constexpr std::size_t pecdirSize = 16;
    static constexpr std::size_t spareOffset = 362;
    static constexpr std::size_t spareSize = 2;

    static constexpr int firstusercode = 48;   // User keys: codes 48..63
    static constexpr int lastusercode = 63;
    static constexpr int firstoutputcode = 80; // output keys own an output trim
    static constexpr int outtrimZero = 8;      // half-dB steps, 8 = 0 dB

    static constexpr std::size_t formatOffset(int f) { return formatsOffset + TMonFormat::size * std::size_t(f); }

    // s = 0..15; out of range reads 0 and writes nothing.
    std::uint8_t formatassign(int s) const;
    void setFormatassign(int s, std::uint8_t f);

    // f = 0..15; out of range gives an empty record and writes nothing.
    TMonFormat format(int f) const;
    void setFormat(int f, const TMonFormat &rec);
    // Name of format f; empty for f outside 0..15.
    QString formatname(int f) const;

    // Output trim of the output key with code c (80..95); 0 outside.
    std::uint8_t outtrim(int code) const;
    void setOuttrim(int code, std::uint8_t v);

    // Slot of a User key: c - 48 on the normal layer, c - 40 on the Shift layer.
    // Returns nullopt for codes outside 48..63 and for slots 16 to 23, which do not exist.
    static std::optional<int> userslot(int code, bool shiftlayer);
    // Format named by a User key's slot: nullopt when the slot does not exist or
    // its value is above 15.
    std::optional<int> userformat(int code, bool shiftlayer) const;
    // Name of that format, nullopt when there is none (the key then keeps its table caption).
    std::optional<QString> userformatname(int code, bool shiftlayer) const;
    // Caption of a User key: the name of its format; empty when its slot holds 16 or more;
    // when its slot does not exist, the key's own caption from the monitor table.
    QString usercaption(int code, bool shiftlayer) const;
    // Stores format f in the key's slot. False (nothing written) when the slot does
    // not exist or f is outside 0..15.
    bool setuserformat(int code, bool shiftlayer, int f);

    // Contents set when the main window is created: default formats, slot s = s.
    void setdefaults();
};
static_assert(sizeof(TMonitorKbd::bytes) == 364);
static_assert(TMonitorKbd::formatsOffset + TMonitorKbd::formatcount * TMonFormat::size == TMonitorKbd::outtrimsOffset);
static_assert(TMonitorKbd::spareOffset + TMonitorKbd::spareSize == TMonitorKbd::size);
