/*
 * Emulates the keyboard's EEPROM over a pty. Bytes arrive through the collector as checksummed
 * frames, and every frame is logged. The unplug, silence and miss switches then decide whether
 * answer() runs. answer() stores writes into the block map, replies to reads, and acknowledges
 * everything else.
 */
#include "kbdsim.h"

QByteArray TKbdSim::readreply(int block, int offset, const QByteArray &values)
{
    QByteArray f;
    // The low nibble counts block, offset and values. For 8 values it is 0x0A, so the header is
    // 0x1A and the collector expects 0x0A + 3 = 13 bytes.
    f.append(char(0x10 | ((values.size() + 2) & 0x0F)));
    f.append(char(0xB2));
    f.append(char(block));
    f.append(char(offset));
    f += values;
    f.append(char(checksum(f, int(f.size()))));
    return f;
}

void TKbdSim::received(const QByteArray &bytes)
{
    for (const QByteArray &f : collector.feed(bytes)) {
        frames << f;
        // The frame that reaches unplugAfter is logged but never answered. Frames past silentAfter
        // are only logged, and miss is spent only on frames that get past the silence check.
        if (unplugAfter >= 0 && frames.size() >= unplugAfter) {
            unplug();
            return;
        }
        if (silentAfter >= 0 && frames.size() > silentAfter)
            continue;
        if (miss > 0) {
            --miss;
            continue;
        }
        answer(f);
    }
}

void TKbdSim::answer(const QByteArray &f)
{
    const std::uint8_t header = std::uint8_t(f[0]), cmd = std::uint8_t(f[1]);
    // Header 03 is a write of f[4] at block f[2], offset f[3]; header 02 is a read of replyValues
    // bytes from that point.
    if (header == 0x03 && cmd == 0xB1) {
        at(std::uint8_t(f[2]), std::uint8_t(f[3])) = std::uint8_t(f[4]);
    } else if (header == 0x02 && cmd == 0xB2) {
        const int block = std::uint8_t(f[2]), offset = std::uint8_t(f[3]);
        QByteArray values;
        for (int j = 0; j < replyValues; ++j)
            values.append(char(at(block, offset + j)));
        send(readreply(block, offset, values));
        return;
    }
    // Writes, keys and jog are acknowledged.
    send({0x10, 0x01, 0x11});
}
