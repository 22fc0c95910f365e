#pragma once
// Frames of the device protocol: header (high nibble group, low nibble N data
// bytes), command, N data bytes, 8-bit additive checksum; N + 3 bytes, at most
// 18. Received bytes pass through a 32-byte ring in which frames are found by
// length and checksum alone, dropping one byte to resynchronise.

#include "serialport.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class TFrameLink {
public:
    enum class WriteResult { AllWritten, Short, Raised };
    struct Params {
        int replyTicks = 20;                                    // reply window after each send
        std::function<bool(const std::uint8_t *frame)> accepts; // is rxframe one the user acts on?
        std::function<void()> onAccepted;                       // frame in rxframe
        std::function<void()> onOther;                          // valid frame not accepted
        bool traceAccepted = true, traceOther = false;          // received frames in the trace
        std::function<bool()> traceVisible;                     // unset = always trace
        std::function<void(const QString &line)> onTraceLine;
        std::function<void(WriteResult)> onWriteResult;         // Label1 colour etc.
    };

    static constexpr int ringsize = 32;
    static constexpr int maxframe = 18;
    static constexpr int maxburst = 30; // more waiting bytes than this are purged unread

    TFrameLink(jy::TSerialPort &port, Params params);

    std::array<std::uint8_t, maxframe> txframe{};
    std::array<std::uint8_t, ringsize> rxring{};
    int rxin = 0, rxout = 0;
    std::array<std::uint8_t, maxframe> rxframe{};
    int replywait = 0;
    bool portready = false;

    void sendcmd();               // adds the checksum, writes, traces, arms replywait
    void SerialRxChar(int Count); // the receive handler: ring, frame search, dispatch
    void add2memo(const std::uint8_t *bytes, int len);
    static char hex2ascii(int n);

    // Fills txframe with header, command and data (checksum left to sendcmd) and sends it.
    void sendframe(std::initializer_list<std::uint8_t> bytes);

    int unread() const { return (rxin - rxout + ringsize) % ringsize; }
    static int framelength(std::uint8_t header) { return (header & 0x0F) + 3; }
    jy::TSerialPort &port() { return serial; }
    Params &params() { return p; }

private:
    void framesearch();
    void parseinput();

    jy::TSerialPort &serial;
    Params p;
};
