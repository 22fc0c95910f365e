/*
 * Writes checksummed frames to a serial port and recovers them from received bytes, reporting
 * through the callbacks in Params. sendframe fills txframe, and sendcmd completes the frame and
 * writes it. SerialRxChar feeds the ring, framesearch copies each frame into rxframe, and
 * parseinput dispatches it. The next search reuses rxframe, so callbacks must read it before
 * returning.
 */
#include "framelink.h"

#include <utility>

TFrameLink::TFrameLink(jy::TSerialPort &port, Params params) : serial(port), p(std::move(params)) {}

void TFrameLink::sendframe(std::initializer_list<std::uint8_t> bytes)
{
    int i = 0;
    for (std::uint8_t b : bytes) {
        // At most 17 bytes are kept; index 17 is the checksum slot of the longest frame.
        if (i >= maxframe - 1)
            break;
        txframe[std::size_t(i++)] = b;
    }
    sendcmd();
}

void TFrameLink::sendcmd()
{
    if (!portready)
        return;
    const int n = txframe[0] & 0x0F;
    std::uint8_t sum = 0;
    // Header 0x24 gives n = 4: bytes 0 to 5 are summed, the sum goes to index 6, and 7 bytes are
    // written.
    for (int i = 0; i <= n + 1; ++i)
        sum = std::uint8_t(sum + txframe[std::size_t(i)]);
    txframe[std::size_t(n + 2)] = sum;
    const int len = n + 3;

    const int written = serial.WriteBytes(txframe.data(), len);
    if (written < 0) {
        portready = false; // later sends are skipped until the port is reopened
        if (p.onWriteResult)
            p.onWriteResult(WriteResult::Raised);
    } else if (p.onWriteResult) {
        p.onWriteResult(written == len ? WriteResult::AllWritten : WriteResult::Short);
    }
    // The frame is traced even when the write failed.
    add2memo(txframe.data(), len);
    replywait = p.replyTicks;
}

void TFrameLink::SerialRxChar(int Count)
{
    // A burst this large is discarded whole rather than read.
    if (Count > maxburst) {
        serial.PurgeRead();
        return;
    }
    for (int i = 0; i < Count; ++i) {
        // A full ring is searched before the next byte goes in, so nothing is
        // overwritten; the search always leaves fewer bytes than one frame.
        if (unread() == ringsize - 1)
            framesearch();
        std::uint8_t b = 0;
        if (!serial.ReadByte(b))
            break;
        rxring[std::size_t(rxin)] = b;
        rxin = (rxin + 1) % ringsize;
    }
    framesearch();
}

void TFrameLink::framesearch()
{
    for (;;) {
        const int count = unread();
        if (count == 0)
            return;
        const int len = framelength(rxring[std::size_t(rxout)]);
        if (count < len)
            return;
        std::uint8_t sum = 0;
        for (int i = 0; i < len - 1; ++i) {
            const std::uint8_t b = rxring[std::size_t((rxout + i) % ringsize)];
            rxframe[std::size_t(i)] = b;
            sum = std::uint8_t(sum + b);
        }
        if (sum == rxring[std::size_t((rxout + len - 1) % ringsize)]) {
            rxout = (rxout + len) % ringsize;
            rxframe[std::size_t(len - 1)] = sum;
            parseinput();
        } else {
            // A checksum mismatch drops only the first byte, so the next byte is tried as a
            // header.
            rxout = (rxout + 1) % ringsize;
        }
    }
}

void TFrameLink::parseinput()
{
    const int len = framelength(rxframe[0]);
    replywait = 0; // any valid frame is the answer
    // Without accepts, every frame takes the onOther path.
    if (p.accepts && p.accepts(rxframe.data())) {
        if (p.traceAccepted)
            add2memo(rxframe.data(), len);
        if (p.onAccepted)
            p.onAccepted();
    } else {
        if (p.traceOther)
            add2memo(rxframe.data(), len);
        if (p.onOther)
            p.onOther();
    }
}

void TFrameLink::add2memo(const std::uint8_t *bytes, int len)
{
    if (p.traceVisible && !p.traceVisible())
        return;
    if (!p.onTraceLine)
        return;
    QString line;
    line.reserve(len * 3);
    for (int i = 0; i < len && line.size() + 3 <= 255; ++i) {
        line += QLatin1Char(' ');
        line += QLatin1Char(hex2ascii(bytes[i] / 16));
        line += QLatin1Char(hex2ascii(bytes[i] % 16));
    }
    p.onTraceLine(line);
}

char TFrameLink::hex2ascii(int n)
{
    int c = n + 48;
    // Skips the characters between '9' and 'A': 11 gives 59 + 7 = 66, which is 'B'.
    if (c > 57)
        c += 7;
    return char(c);
}
