#pragma once
// A device's firmware loader: start, load 8 bytes into the page buffer, program the
// buffer at an address, read 8 bytes, end. Answers every command but end with an
// acknowledge (read: the data), or as its switches say.

#include <array>
#include <cstdint>

#include <QList>
#include <QStringList>

#include "ptydevice.h"

class TFwLoaderSim : public TPtyDevice {
    Q_OBJECT
public:
    explicit TFwLoaderSim(QObject *parent = nullptr);

    std::array<std::uint8_t, 65536> memory{};   // erased: FF
    std::array<std::uint8_t, 512> pagebuf{};
    int loads = 0;                               // load frames since the last program

    int frames = 0;                              // frames received from the program
    QList<QByteArray> log;                       // every frame received, in order
    bool started = false, ended = false;
    QStringList faults;                          // protocol faults seen (offset out of order ...)

    // Switches besides those of the pty device.
    int statusAtFrame = -1;    // answer this frame (1-based) with a status frame instead
    int silentAfter = -1;      // answer nothing once this many frames have come
    int unplugAt = -1;         // unplugged as this frame (counted in frames) comes, unanswered
    int answerEndWith = -1;    // answer the end command with this class (-1: no answer)
    int refuseProgramWith = -1; // answer program commands with this class and program nothing
    // A read of address a is answered for address a * readScale + readShift (modulo
    // 65536), with the memory there: 2 as a device of twice the page size, -8 behind.
    int readScale = 1;
    int readShift = 0;

    static QByteArray frame(std::initializer_list<std::uint8_t> bytes);   // adds the checksum

signals:
    void frameReceived(const QByteArray &frame);

protected:
    void received(const QByteArray &bytes) override;

private:
    void handle(const QByteArray &f);
    void answer(const QByteArray &f);
    TFrameCollector collector;
};
