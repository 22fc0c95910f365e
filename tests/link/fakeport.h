#pragma once
// A serial port without a device: bytes queued by the test are what the link
// reads; what the link writes is kept.

#include "serialport.h"

#include <QByteArray>

class FakePort : public jy::TSerialPort {
public:
    QByteArray input;   // waiting to be read
    QByteArray written; // every byte written
    int writes = 0;
    int purges = 0;
    int shortBy = 0;    // next writes accept this many bytes fewer
    bool fail = false;  // writes fail outright
    bool open = true;

    bool Open(int number) override
    {
        portnumber = number;
        return open;
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    void PurgeRead() override
    {
        ++purges;
        input.clear();
    }
    void PurgeWrite() override {}
    int WriteBytes(const std::uint8_t *bytes, int len) override
    {
        ++writes;
        if (fail)
            return -1;
        const int n = len - shortBy < 0 ? 0 : len - shortBy;
        written.append(reinterpret_cast<const char *>(bytes), n);
        return n;
    }
    bool ReadByte(std::uint8_t &b) override
    {
        if (input.isEmpty())
            return false;
        b = std::uint8_t(input[0]);
        input.remove(0, 1);
        return true;
    }
    int BytesWaiting() const override { return int(input.size()); }

    // Queues bytes and fires the receive handler as the port would.
    void arrive(const QByteArray &bytes, const std::function<void(int)> &handler)
    {
        input += bytes;
        handler(int(input.size()));
    }
};
