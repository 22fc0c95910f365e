/*
 * Drives block transfers between the keyboard images in TesselState and the device, one frame per
 * timer tick. LoadkeyClick sets state to a block to write (1 and up) or to read (11 and up).
 * Timer1Timer then reaches step through timerrs422 or timermon, which sends either one byte write
 * or one read request for up to eight bytes. The link's reply counter holds further ticks back
 * until it runs down. Replies come in through parseinput to store, which maps device offsets to
 * image bytes through the same tables; blockdone ends a block and, for "All", moves on.
 */
#include "blocktransfer.h"

#include <algorithm>
#include <array>

namespace {

const std::array<TBlockRow, 8> machinerows = {{
    {"Keyboard", "Download key values", 22, "Upload key values", 21, 22},
    {"Unit Config", "Download Unit Config", 15, "Upload Unit Config", 15, 16},
    {"Port A Config", "Download Port A Config", 15, "Upload porta Config", 15, 16},
    {"Port B Config", "Download Port B Config", 15, "Upload portb Config", 15, 16},
    {"Locates", "Download Locate cue points", 192, "Upload Locate data", 192, 192},
    {"Loops", "Download loop data", 160, "Upload loop Data", 160, 160},
    {"GPO TC", "Download GPO data", 48, nullptr, 0, 0},
    {"ZK Macros", "Download Macro data", 8, nullptr, 0, 0},
}};
// Image offset of each block's byte 0. Each base is the one before plus the larger of that block's
// write count and read bound; Locates at 74 plus 192 gives Loops at 266.
const std::array<int, 8> machinebase = {4, 26, 42, 58, 74, 266, 426, 474};

const std::array<TBlockRow, 5> monitorrows = {{
    {"Keyboard", "Download key values", 21, "Upload key valuse", 21, 22},
    {"Unit Config", "Download Unit Config", 15, "Upload Unit Config", 15, 16},
    {"Format Assign", "Download Format Assign", 15, "Upload Format Assign", 15, 16},
    {"Monitor Formats", "Download Format data", 240, "Upload Format data", 15, 256},
    {"Dim + Other", "Download Pec/Dir + Other data", 15, "Upload Pecdir+Other", 15, 16},
}};
// Format data (block 4) is placed by monitoroffset through TMonitorKbd::formatOffset, so its -1
// entry is never read.
const std::array<int, 5> monitorbase = {4, 26, 42, -1, 346};

// The device sends header 1N, B2, block, offset, then the values.
constexpr int replyHeader = 0;
constexpr int replyBlock = 2;
constexpr int replyOffset = 3;
constexpr int replyData = 4;

} // namespace

TBlockTransfer::TBlockTransfer(TesselState &state) : st(state) {}

const TBlockRow *TBlockTransfer::machineblock(int k)
{
    return k >= 1 && k <= int(machinerows.size()) ? &machinerows[std::size_t(k - 1)] : nullptr;
}

const TBlockRow *TBlockTransfer::monitorblock(int k)
{
    return k >= 1 && k <= int(monitorrows.size()) ? &monitorrows[std::size_t(k - 1)] : nullptr;
}

int TBlockTransfer::machineoffset(int k, int a)
{
    const TBlockRow *row = machineblock(k);
    if (!row || a < 0 || a >= std::max(row->writecount, row->readbound))
        return -1;
    return machinebase[std::size_t(k - 1)] + a;
}

int TBlockTransfer::monitoroffset(int k, int a)
{
    const TBlockRow *row = monitorblock(k);
    if (!row || a < 0 || a >= std::max(row->writecount, row->readbound))
        return -1;
    if (k == 4) // 16 device bytes per format: the name without its length byte, then the 8 format bytes
        return int(TMonitorKbd::formatOffset(a / 16)) + 1 + a % 16;
    return monitorbase[std::size_t(k - 1)] + a;
}

QStringList TBlockTransfer::blocknames(int kbdtype)
{
    // Index 0 is "All", so list index k names block k; LoadkeyClick adds that index to the
    // button's Tag.
    QStringList names{QStringLiteral("All")};
    if (kbdtype == 0) {
        for (const TBlockRow &r : machinerows)
            names << QString::fromLatin1(r.item);
    } else if (kbdtype == 1) {
        for (const TBlockRow &r : monitorrows)
            names << QString::fromLatin1(r.item);
    } else {
        names << QStringLiteral("Keyboard") << QStringLiteral("Unit Config") << QStringLiteral("Port A Config")
              << QStringLiteral("Port B Config") << QStringLiteral("Locates") << QStringLiteral("Loops")
              << QStringLiteral("GPO") << QStringLiteral("macro's");
    }
    return names;
}

bool TBlockTransfer::LoadkeyClick(int senderTag)
{
    label2Color = TLinkColor::BtnFace;
    umessageColor = TLinkColor::BtnFace;
    st.kbdchanged = true;
    if (state != 0)
        return false;
    eeptr = 0;
    umessageColor = TLinkColor::Green;
    // Upload (Tag 10) with Locates selected (index 5) gives state 15, a read of block 5, while
    // "All" gives Tag + 1, the first block. kbdchanged is set even when a running transfer refuses
    // the start.
    state = itemindex != 0 ? itemindex + senderTag : senderTag + 1;
    return true;
}

void TBlockTransfer::stop()
{
    state = 0;
    eeptr = 0;
    // A wait still charged to the stopped transfer becomes silent, so its time-out cannot abort a
    // later transfer.
    if (awaited == Awaited::Transfer)
        awaited = Awaited::Stopped;
}

void TBlockTransfer::abort()
{
    state = 0;
    umessage = QStringLiteral("Abort No Coms");
    umessageColor = TLinkColor::Red;
}

void TBlockTransfer::Timer1Timer(int &replywait)
{
    // While the counter is nonzero the tick only counts it down; a frame is sent only on a tick
    // that finds it at zero.
    if (replywait != 0) {
        --replywait;
        if (replywait == 0)
            timedout();
        return;
    }
    switch (st.kbdsettings.kbdtype()) {
    case 0: timerrs422(); break;
    case 1: timermon(); break;
    default: break;
    }
}

void TBlockTransfer::timedout()
{
    switch (awaited) {
    case Awaited::Transfer: abort(); break;
    case Awaited::KeyTest:
        // A transfer started meanwhile has sent nothing yet: it begins now.
        if (state == 0)
            abort();
        break;
    case Awaited::Stopped: break;
    }
}

void TBlockTransfer::timerrs422() { step(&machineblock, &machineoffset, st.machinekbd.bytes.data()); }

void TBlockTransfer::timermon() { step(&monitorblock, &monitoroffset, st.monitorkbd.bytes.data()); }

void TBlockTransfer::step(const TBlockRow *(*row)(int), int (*offset)(int, int), const std::uint8_t *image)
{
    if (const TBlockRow *w = row(state)) {
        umessage = QString::fromLatin1(w->downlabel);
        label2 = QStringLiteral("started");
        // Past the last byte no offset is looked up; wrtee then ends the block without sending the
        // 0.
        const int at = eeptr < w->writecount ? offset(state, eeptr) : -1;
        wrtee(at >= 0 ? image[at] : 0, w->writecount);
        return;
    }
    // States 9 and 10, and read states whose block has no read message, fall through and end the
    // transfer; an "All" upload on the machine keyboard therefore stops at GPO TC (state 17),
    // after Loops.
    const TBlockRow *r = state > 10 ? row(state - 10) : nullptr;
    if (r && r->uplabel) {
        umessage = QString::fromLatin1(r->uplabel);
        label2 = QStringLiteral("started");
        getee(r->readcount);
        return;
    }
    state = 0;
}

void TBlockTransfer::blockdone()
{
    eeptr = 0;
    // Only "All" (item 0) goes on to the next block; step ends the run once no block matches.
    state = itemindex == 0 ? state + 1 : 0;
    label2 = QStringLiteral("finished");
    label2Color = TLinkColor::Lime;
}

void TBlockTransfer::wrtee(std::uint8_t value, int count)
{
    // eeptr counts the bytes sent, and reaching count ends the block before any send; GPO TC sends
    // offsets 0..47 and finishes on the following step.
    if (eeptr == count) {
        blockdone();
        return;
    }
    label1 = QString::number(eeptr);
    // Without an open port nothing reaches the keyboard; say so rather than step on to "finished".
    if (!send || !send({0x03, 0xB1, std::uint8_t(state), std::uint8_t(eeptr), value})) {
        abort();
        return;
    }
    awaited = Awaited::Transfer;
    ++eeptr;
}

void TBlockTransfer::getee(int count)
{
    // Requests go out at eeptr 0, 8, 16 and so on while it is at most count, so Locates (192)
    // sends 25 requests, the last at 192, whose values store drops at the read bound.
    if (eeptr > count) {
        // The key block test comes before blockdone because blockdone moves state on.
        const bool keyblock = state == 11;
        eeptr = 0;
        if (keyblock && onKeyblockRead)
            onKeyblockRead();
        blockdone();
        return;
    }
    label1 = QString::number(eeptr);
    if (!send || !send({0x02, 0xB2, std::uint8_t(state - 10), std::uint8_t(eeptr)})) {
        abort();
        return;
    }
    awaited = Awaited::Transfer;
    eeptr += 8;
}

bool TBlockTransfer::accepts(const std::uint8_t *frame) { return (frame[0] >> 4) == 1 && frame[1] == 0xB2; }

void TBlockTransfer::parseinput(const std::uint8_t *rxframe)
{
    switch (st.kbdsettings.kbdtype()) {
    case 0: parsers422(rxframe); break;
    case 1: parsemon(rxframe); break;
    default: break;
    }
}

void TBlockTransfer::otherframe() { umessage = QStringLiteral("Set Serial-A to Input"); }

void TBlockTransfer::store(const std::uint8_t *rxframe, int (*offset)(int, int), const TBlockRow *(*row)(int),
                           std::uint8_t *image, std::size_t imagesize)
{
    const int n = rxframe[replyHeader] & 0x0F;
    // Only the values the frame carries: N counts block and offset too.
    const int values = std::min(n - 2, 8);
    if (values <= 0)
        return;
    const int block = rxframe[replyBlock];
    const TBlockRow *r = row(block);
    if (!r || !r->uplabel)
        return;
    for (int j = 0; j < values; ++j) {
        const int a = rxframe[replyOffset] + j;
        // A machine Keyboard reply at offset 16 stores only offsets 16..21, below its read bound
        // of 22.
        if (a >= r->readbound)
            continue;
        const int at = offset(block, a);
        if (at >= 0 && std::size_t(at) < imagesize)
            image[at] = rxframe[replyData + j];
    }
}

void TBlockTransfer::parsers422(const std::uint8_t *rxframe)
{
    store(rxframe, &machineoffset, &machineblock, st.machinekbd.bytes.data(), st.machinekbd.bytes.size());
}

void TBlockTransfer::parsemon(const std::uint8_t *rxframe)
{
    store(rxframe, &monitoroffset, &monitorblock, st.monitorkbd.bytes.data(), st.monitorkbd.bytes.size());
}

void TBlockTransfer::sendtest(std::initializer_list<std::uint8_t> frame)
{
    // Sent between the frames of a running transfer, it shares that transfer's wait.
    if (send && send(frame) && state == 0)
        awaited = Awaited::KeyTest;
}

void TBlockTransfer::sendkey(std::uint8_t code) { sendtest({0x01, 0xB8, code}); }

void TBlockTransfer::sendjog(int v)
{
    // Positive v goes out with command 0x11; anything else goes with 0x21 and the magnitude, so v
    // = -5 sends 5 and v = 0 sends 0.
    if (v > 0)
        sendtest({0x21, 0x11, std::uint8_t(v)});
    else
        sendtest({0x21, 0x21, std::uint8_t(-v)});
}
