/*
 * Simulates a firmware loader on a pseudo-terminal. Received bytes are cut into frames by
 * collector, and each frame is counted, logged, checked and answered. The commands start, load
 * eight-byte chunks into a page buffer, program that buffer into a 64 KiB memory, read eight bytes
 * back, and end. Fields let a test script trouble: unplug at a frame count, go silent after one,
 * send a status at one, refuse programming, skew reads, or answer the end.
 */
#include "fwloadersim.h"

#include <QStringList>

TFwLoaderSim::TFwLoaderSim(QObject *parent) : TPtyDevice(parent)
{
    // Both start filled with 0xFF, so bytes never written read back as that value.
    memory.fill(0xFF);
    pagebuf.fill(0xFF);
}

QByteArray TFwLoaderSim::frame(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray f;
    for (auto b : bytes)
        f.append(char(b));
    // Every frame ends with checksum over all of its preceding bytes.
    f.append(char(checksum(f, int(f.size()))));
    return f;
}

void TFwLoaderSim::received(const QByteArray &bytes)
{
    for (const QByteArray &f : collector.feed(bytes))
        handle(f);
}

void TFwLoaderSim::answer(const QByteArray &f)
{
    // frames is 1 for the first received frame, so silentAfter = 2 answers the first two frames
    // and drops the rest; a negative value never silences.
    if (silentAfter >= 0 && frames > silentAfter)
        return;
    if (statusAtFrame == frames) {
        send(frame({0x10, 203}));
        return;
    }
    send(f);
}

void TFwLoaderSim::handle(const QByteArray &f)
{
    ++frames;
    log << f;
    emit frameReceived(f);
    if (frames == unplugAt) {
        unplug();
        return;
    }
    const auto at = [&](int i) { return std::uint8_t(f[i]); };
    // The low nibble of byte 0 is the length; the high nibble must be 0 and byte 1 must be 0xB0.
    const int n = at(0) & 0x0F;
    if ((at(0) >> 4) != 0 || at(1) != 0xB0 || n < 1) {
        faults << QStringLiteral("unknown frame %1").arg(QString::fromLatin1(f.toHex(' ')));
        return;
    }
    const QByteArray ack = frame({0x10, 0x01});
    switch (at(2)) {
    case 0x00:
        started = true;
        ended = false;
        loads = 0;
        answer(ack);
        break;
    case 0x01: {
        // The offset carries only its low 8 bits; the loader counts the loads itself.
        const int pos = loads * 8;
        // On the third load pos is 16, so byte 3 must be 16. A load that is wrong or past the
        // buffer is faulted but still counted and acknowledged.
        if (n != 10 || (pos & 0xFF) != at(3) || pos + 8 > int(pagebuf.size())) {
            faults << QStringLiteral("load at %1 with offset %2").arg(pos).arg(at(3));
        } else {
            for (int k = 0; k < 8; ++k)
                pagebuf[std::size_t(pos + k)] = at(4 + k);
        }
        ++loads;
        answer(ack);
        break;
    }
    case 0x02: {
        if (refuseProgramWith >= 0) {
            loads = 0;
            answer(frame({0x10, std::uint8_t(refuseProgramWith)}));
            break;
        }
        // Programming copies loads*8 page bytes to the big-endian address in bytes 3 and 4,
        // stopping at the end of memory, and then starts a new page.
        const int address = at(3) * 256 + at(4);
        for (int k = 0; k < loads * 8 && address + k < 65536; ++k)
            memory[std::size_t(address + k)] = pagebuf[std::size_t(k)];
        loads = 0;
        answer(ack);
        break;
    }
    case 0x03: {
        // readScale and readShift skew the read address, and the double modulo keeps a negative
        // result in 0..65535, so -8 becomes 65528. The eight bytes also wrap past 0xFFFF.
        const int address = (((at(3) * 256 + at(4)) * readScale + readShift) % 65536 + 65536) % 65536;
        QByteArray r;
        r.append(char(0x1B)).append(char(0xB0)).append(char(0x03)).append(char(address >> 8)).append(char(address));
        for (int k = 0; k < 8; ++k)
            r.append(char(memory[std::size_t((address + k) & 0xFFFF)]));
        r.append(char(checksum(r, int(r.size()))));
        answer(r);
        break;
    }
    case 0x04:
        ended = true;
        // The end command gets no answer unless answerEndWith is set.
        if (answerEndWith >= 0)
            answer(frame({0x10, std::uint8_t(answerEndWith)}));
        break;
    default:
        faults << QStringLiteral("sub-command %1").arg(at(2));
        break;
    }
}
