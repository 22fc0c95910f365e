/*
 * Gives byte-level access to the monitor format record and the two keyboard images, and defines
 * the display-name tables, the sixteen default formats and the default key codes. Each accessor
 * indexes the fixed bytes array directly. Numbered fields are range-checked first, so a bad number
 * reads 0, an empty record or nullopt, and writes nothing. The machine image finds a timecode
 * either by field and number (through tcoffset) or by raw offset (through istimecode). The monitor
 * image maps a User key code to a slot, the slot to a format, and the format to a name.
 */
#include "kbdimages.h"

#include <algorithm>
#include <cstring>

#include "byteorder.h"
#include "keyfunctions.h"

// Names are 8-bit text; Latin-1 keeps every byte as one character, so a name
// read from a file or a device goes back unchanged.
QString TMonFormat::name() const
{
    // The stored length byte may be larger than 8; clamping it keeps the read inside the record.
    const std::size_t len = std::min<std::size_t>(bytes[namelenOffset], nameCapacity);
    return QString::fromLatin1(reinterpret_cast<const char *>(bytes.data() + nameOffset), qsizetype(len));
}

void TMonFormat::setName(const QString &name)
{
    const QByteArray raw = name.left(qsizetype(nameCapacity)).toLatin1();
    // The name area is zero-filled first, so a shorter name leaves no tail of the previous one.
    std::fill_n(bytes.begin() + nameOffset, nameCapacity, std::uint8_t(0));
    std::memcpy(bytes.data() + nameOffset, raw.constData(), std::size_t(raw.size()));
    // Latin-1 gives one byte per character, so the stored byte count is also the character count,
    // at most 8.
    bytes[namelenOffset] = std::uint8_t(raw.size());
}

TMonFormat::Modes TMonFormat::unpack() const
{
    const int in = inputmode();
    const int mix = mixmode();
    Modes m;
    // Byte 9 holds the channel in bits 0-2, the input type in bit 3, the pair in bits 4-5, lrextra
    // in bit 6 and imax in bit 7. For 0x5B this gives channel 3, input type 1, pair 1, lrextra set
    // and imax clear.
    m.channel = in & 7;
    m.inputtype = (in >> 3) & 1;
    m.pair = (in >> 4) & 3;
    m.lrextra = (in >> 6) & 1;
    m.imax = (in >> 7) & 1;
    // Surround has three bits but only five names, so stored values 5 to 7 clamp to 4 and
    // surroundnames is never read past its end.
    m.surround = std::min(mix & 7, 4);
    m.lcrorder = (mix >> 3) & 1;
    m.lfesource = (mix >> 4) & 3;
    m.subgain = (mix >> 6) & 3;
    return m;
}

std::uint8_t TMonFormat::packinputmode(const Modes &m)
{
    // This is the reverse of unpack: channel 3, input type 1, pair 1 and lrextra give 3 + 8 + 16 +
    // 64 = 91, which is 0x5B.
    return std::uint8_t((int(m.imax) * 128 + int(m.lrextra) * 64 + m.pair * 16 + m.inputtype * 8 + m.channel) & 0xFF);
}

std::uint8_t TMonFormat::packmixmode(const Modes &m)
{
    return std::uint8_t((m.subgain * 64 + m.lfesource * 16 + m.lcrorder * 8 + m.surround) & 0xFF);
}

void TMonFormat::pack(const Modes &m)
{
    bytes[inputmodeOffset] = packinputmode(m);
    bytes[mixmodeOffset] = packmixmode(m);
}

QString leveltext(int value, int zero)
{
    const qint64 d = qint64(value) - zero;
    const qint64 a = d < 0 ? -d : d;
    // Each unit is half a decibel. Value 27 with zero 30 gives d = -3 and a = 3, so the text is
    // "-1.5dB"; d = 0 gives "+0.0dB".
    return QStringLiteral("%1%2.%3dB").arg(d >= 0 ? QLatin1Char('+') : QLatin1Char('-')).arg(a / 2).arg((a % 2) * 5);
}

const std::array<const char *, 8> channelnames = {"A", "B", "C", "D", "E", "F", "G", "H"};
const std::array<const char *, 2> inputtypenames = {"Multi", "Stereo"};
const std::array<const char *, 4> pairnames = {"Stereo 1", "Stereo 2", "Stereo 3", "Stereo 4"};
const std::array<const char *, 5> surroundnames = {"Off", "Mono", "Stereo", "LBR", "LBBR"};
const std::array<const char *, 2> lcrordernames = {"LRC", "LCR"};
const std::array<const char *, 4> lfesourcenames = {"LFE", "LFE LP", "Sum", "Sum LP"};
const std::array<const char *, 4> subgainnames = {"Off", "0dB", "-10 dB", "-7dB"};

namespace {

// Builds a format record at compile time. The name must be a literal of exactly eight characters
// plus its terminator; only the eight characters are copied, and the length byte is set to 8. The
// remaining arguments fill bytes 9 to 16 in order.
constexpr TMonFormat fmt(const char (&name)[9], std::uint8_t in, std::uint8_t mix, std::uint8_t inmask,
                         std::uint8_t out1, std::uint8_t out2, std::uint8_t b14, std::uint8_t itrim,
                         std::uint8_t strim)
{
    TMonFormat f;
    f.bytes[0] = 8;
    for (int i = 0; i < 8; ++i)
        f.bytes[std::size_t(1 + i)] = std::uint8_t(name[i]);
    f.bytes[9] = in;
    f.bytes[10] = mix;
    f.bytes[11] = inmask;
    f.bytes[12] = out1;
    f.bytes[13] = out2;
    f.bytes[14] = b14;
    f.bytes[15] = itrim;
    f.bytes[16] = strim;
    return f;
}

} // namespace

// TMonitorKbd::setdefaults copies entry f into format f of a fresh monitor image.
const std::array<TMonFormat, 16> defaultformats = {
    fmt("StereoA4", 0x38, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("LCRS    ", 0x00, 0x09, 0x17, 0xF3, 0x00, 0x00, 0x1E, 0x00),
    fmt("5.1   B ", 0x01, 0x0A, 0x3F, 0xFF, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoC1", 0x0A, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoC2", 0x1A, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoC3", 0x2A, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoC4", 0x3A, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoD1", 0x0B, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoD2", 0x1B, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoD3", 0x2B, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoD4", 0x3B, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoA1", 0x08, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoA2", 0x18, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoA3", 0x28, 0x00, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoA4", 0x38, 0x04, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
    fmt("StereoA4", 0x38, 0x04, 0x03, 0x03, 0x00, 0x00, 0x1E, 0x00),
};

const std::array<std::uint8_t, 22> machinedefaults = {
    0x45, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0x46, 0x85,
    0x83, 0x80, 0x47, 0x89, 0x49, 0x44, 0x42, 0x40, 0x41, 0x43, 0x48,
};

const std::array<std::uint8_t, 22> monitordefaults = {
    0x42, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x41, 0x2E,
    0x2F, 0x21, 0x35, 0x36, 0x01, 0x30, 0x31, 0x32, 0x33, 0x34, 0x02,
};

// ---- TMachineKbd

namespace {

// Offset of a timecode field, or size when n is outside the field.
std::size_t tcoffset(TMachineKbd::TcField field, int n)
{
    using K = TMachineKbd;
    switch (field) {
    case K::TcField::Cue:
        return K::cueOffset(n);
    case K::TcField::LoopIn:
    case K::TcField::LoopOut: {
        // A bad loop number is passed through as size, without a sub-offset added, so every
        // invalid number maps to the same sentinel.
        const std::size_t at = K::loopOffset(n);
        if (at == K::size)
            return K::size;
        return at + (field == K::TcField::LoopIn ? K::loopInOffset : K::loopOutOffset);
    }
    case K::TcField::Gpo:
        return K::gpoOffset(n);
    }
    // This line is reached only for a value outside the four enumerators.
    return K::size;
}

} // namespace

// Offset 80 is cue 2, since (80 - 74) % 6 = 0. Offset 270 is the Out of loop 1 (remainder 4). A
// loop's clip at 274 and the sentinel 484 are both rejected.
bool TMachineKbd::istimecode(std::size_t offset)
{
    // Differences only after the lower bound is known to hold.
    if (offset >= cuesOffset && offset < loopsOffset)
        return (offset - cuesOffset) % cueSize == 0;
    if (offset >= loopsOffset && offset < gposOffset) {
        const std::size_t r = (offset - loopsOffset) % loopSize;
        return r == loopInOffset || r == loopOutOffset;
    }
    if (offset >= gposOffset && offset < macrosOffset)
        return (offset - gposOffset) % gpoSize == 0;
    return false;
}

std::array<std::uint8_t, 4> TMachineKbd::timecode(std::size_t offset) const
{
    std::array<std::uint8_t, 4> tc{};
    // The offset check keeps the four-byte copy inside bytes; any other offset returns all zeros.
    if (istimecode(offset))
        std::copy_n(bytes.begin() + std::ptrdiff_t(offset), 4, tc.begin());
    return tc;
}

void TMachineKbd::setTimecode(std::size_t offset, const std::array<std::uint8_t, 4> &tc)
{
    if (istimecode(offset))
        std::copy(tc.begin(), tc.end(), bytes.begin() + std::ptrdiff_t(offset));
}

std::array<std::uint8_t, 4> TMachineKbd::timecode(TcField field, int n) const
{
    // An out-of-range n becomes size, which istimecode rejects, so this overload reads zeros.
    return timecode(tcoffset(field, n));
}

void TMachineKbd::setTimecode(TcField field, int n, const std::array<std::uint8_t, 4> &tc)
{
    setTimecode(tcoffset(field, n), tc);
}

std::uint16_t TMachineKbd::cueclip(int n) const
{
    // The clip is stored big-endian in bytes 4 and 5 of the six-byte cue, so cue 1 reads bytes 78
    // and 79. The range check comes first because cueOffset gives size for a bad n.
    return n >= 1 && n <= int(cuecount) ? byteorder::getbe16(bytes.data() + cueOffset(n) + 4) : 0;
}

void TMachineKbd::setCueclip(int n, std::uint16_t clip)
{
    if (n >= 1 && n <= int(cuecount))
        byteorder::setbe16(bytes.data() + cueOffset(n) + 4, clip);
}

std::uint16_t TMachineKbd::loopclip(int n) const
{
    // The clip of loop 1 sits at 266 + 8, in bytes 274 and 275.
    return n >= 1 && n <= int(loopcount) ? byteorder::getbe16(bytes.data() + loopOffset(n) + loopclipOffset) : 0;
}

void TMachineKbd::setLoopclip(int n, std::uint16_t clip)
{
    if (n >= 1 && n <= int(loopcount))
        byteorder::setbe16(bytes.data() + loopOffset(n) + loopclipOffset, clip);
}

std::uint8_t TMachineKbd::macro(int i) const
{
    return i >= 0 && i < int(macrocount) ? bytes[macrosOffset + std::size_t(i)] : 0;
}

void TMachineKbd::setMacro(int i, std::uint8_t number)
{
    if (i >= 0 && i < int(macrocount))
        bytes[macrosOffset + std::size_t(i)] = number;
}

void TMachineKbd::setdefaults()
{
    // Only cues 1 to 4 are written; every other byte keeps what it held.
    for (int n = 1; n <= 4; ++n)
        setTimecode(TcField::Cue, n, {0x01, 0x01, 0x01, 0x01});
}

// ---- TMonitorKbd

std::uint8_t TMonitorKbd::formatassign(int s) const
{
    return s >= 0 && s < int(slotcount) ? bytes[formatassignOffset + std::size_t(s)] : 0;
}

void TMonitorKbd::setFormatassign(int s, std::uint8_t f)
{
    if (s >= 0 && s < int(slotcount))
        bytes[formatassignOffset + std::size_t(s)] = f;
}

TMonFormat TMonitorKbd::format(int f) const
{
    TMonFormat rec;
    // Format f starts at byte 58 + 17 f, so format 15 ends at byte 329, just before the output
    // trims.
    if (f >= 0 && f < int(formatcount))
        std::copy_n(bytes.begin() + std::ptrdiff_t(formatOffset(f)), TMonFormat::size, rec.bytes.begin());
    return rec;
}

void TMonitorKbd::setFormat(int f, const TMonFormat &rec)
{
    if (f >= 0 && f < int(formatcount))
        std::copy(rec.bytes.begin(), rec.bytes.end(), bytes.begin() + std::ptrdiff_t(formatOffset(f)));
}

QString TMonitorKbd::formatname(int f) const
{
    return f >= 0 && f < int(formatcount) ? format(f).name() : QString();
}

namespace {

// Trim byte of the output key with the code, or nullopt; the range is checked
// before subtracting, so no code can overflow.
std::optional<std::size_t> trimoffset(int code)
{
    using K = TMonitorKbd;
    // Codes 80 to 95 map to bytes 330 to 345; for example, code 83 gives byte 333.
    if (code < K::firstoutputcode || code >= K::firstoutputcode + int(K::outtrimcount))
        return std::nullopt;
    return K::outtrimsOffset + std::size_t(code - K::firstoutputcode);
}

} // namespace

std::uint8_t TMonitorKbd::outtrim(int code) const
{
    const auto at = trimoffset(code);
    return at ? bytes[*at] : 0;
}

void TMonitorKbd::setOuttrim(int code, std::uint8_t v)
{
    if (const auto at = trimoffset(code))
        bytes[*at] = v;
}

std::optional<int> TMonitorKbd::userslot(int code, bool shiftlayer)
{
    if (code < firstusercode || code > lastusercode)
        return std::nullopt;
    // On the normal layer, codes 48-63 give slots 0-15. On the Shift layer, codes 48-55 give slots
    // 8-15, while 56-63 give 16-23 and are rejected below; code 58 shifted gives 18.
    const int s = shiftlayer ? code - 40 : code - 48;
    if (s >= int(slotcount))
        return std::nullopt;
    return s;
}

std::optional<int> TMonitorKbd::userformat(int code, bool shiftlayer) const
{
    const auto s = userslot(code, shiftlayer);
    if (!s)
        return std::nullopt;
    const int f = formatassign(*s);
    // A slot whose value is 16 or more names no format.
    if (f >= int(formatcount))
        return std::nullopt;
    return f;
}

std::optional<QString> TMonitorKbd::userformatname(int code, bool shiftlayer) const
{
    const auto f = userformat(code, shiftlayer);
    if (!f)
        return std::nullopt;
    return formatname(*f);
}

QString TMonitorKbd::usercaption(int code, bool shiftlayer) const
{
    // userslot is asked a second time because both a missing slot and a slot that names no format
    // give nullopt here.
    if (const auto name = userformatname(code, shiftlayer))
        return *name;
    // A slot that holds no format number (16 or more) names nothing.
    if (userslot(code, shiftlayer))
        return QString();
    return keyfunction(monitorfunctions, code).captiontext();
}

bool TMonitorKbd::setuserformat(int code, bool shiftlayer, int f)
{
    const auto s = userslot(code, shiftlayer);
    // Both the slot and f are checked before anything is written, so a rejected call leaves the
    // image unchanged.
    if (!s || f < 0 || f >= int(formatcount))
        return false;
    setFormatassign(*s, std::uint8_t(f));
    return true;
}

void TMonitorKbd::setdefaults()
{
    // Slot s is set to format s, so User key 48 on the normal layer shows the name of format 0.
    for (int f = 0; f < int(formatcount); ++f)
        setFormat(f, defaultformats[std::size_t(f)]);
    for (int s = 0; s < int(slotcount); ++s)
        setFormatassign(s, std::uint8_t(s));
}
