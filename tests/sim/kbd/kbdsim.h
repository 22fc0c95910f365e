#pragma once
// The keyboard as the setup tool sees it: an EEPROM addressed by block and
// offset that answers writes, reads, key and jog frames.

#include "ptydevice.h"

#include <QList>
#include <array>
#include <map>

class TKbdSim : public TPtyDevice {
    Q_OBJECT
public:
    using TPtyDevice::TPtyDevice;

    std::map<int, std::array<std::uint8_t, 256>> eeprom;
    QList<QByteArray> frames;     // every valid frame received, checksum included
    int unplugAfter = -1;         // close the pty after this many frames
    int silentAfter = -1;         // stop answering after this many frames
    int miss = 0;                 // the next this many frames are heard but not answered
    int replyValues = 8;          // values in a read reply (fewer: a short reply)

    std::uint8_t &at(int block, int offset) { return eeprom[block][std::size_t(offset & 0xFF)]; }

    // A read reply as the keyboard sends it: 1N B2 block offset values checksum.
    static QByteArray readreply(int block, int offset, const QByteArray &values);

protected:
    void received(const QByteArray &bytes) override;

private:
    void answer(const QByteArray &frame);
    TFrameCollector collector;
};
