#pragma once
// A simulated serial device on a pseudo-terminal. The program under test opens
// slavePath() (through JY_COM<n>); the device reads what it writes in
// received() and answers with send(). Fault switches make the device misbehave.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <random>

class QSocketNotifier;

class TPtyDevice : public QObject {
    Q_OBJECT
public:
    explicit TPtyDevice(QObject *parent = nullptr);
    ~TPtyDevice() override;

    bool isOpen() const { return master >= 0; }
    QString slavePath() const { return slave; }

    // Writes bytes to the program, subject to the fault switches.
    void send(const QByteArray &bytes);
    void send(std::initializer_list<std::uint8_t> bytes);
    // Writes bytes as they are, whatever the switches say.
    void sendRaw(const QByteArray &bytes);

    // Closes the pty as an unplugged device would vanish: the kernel hangs the slave up
    // (reads give 0 bytes, poll says POLLHUP, writes fail with EIO). The pty's number goes
    // to no new pty until the program's lock on it is gone.
    void unplug();
    // Plugged in again: a new pty, whose slavePath() differs; the device keeps its state.
    void replug();

    // Fault switches.
    bool silent = false;       // send nothing at all
    int garbage = 0;           // random bytes written before each send
    std::uint8_t garbageMask = 0xFF; // e.g. 0xF0: garbage whose length nibble is 0
    bool burst = false;        // each send padded to more than 30 bytes in one write
    bool badChecksum = false;  // the last byte of each send is altered
    int delayMs = 0;           // each send waits this long (on the event loop)

    // Every byte the program has written, in order.
    QByteArray received_all;

    static std::uint8_t checksum(const QByteArray &bytes, int len);

protected:
    // Called on the event loop with the bytes that just arrived.
    virtual void received(const QByteArray &bytes) = 0;

    std::mt19937 rng{12345};

private:
    void plug();
    void readable();

    int master = -1;
    int slavekeep = -1; // held open so the master never sees a hang-up between opens
    QString slave;
    QSocketNotifier *notifier = nullptr;
};

// Collects frames out of the byte stream by length and checksum, the way the
// devices do; feed it bytes, take frames.
class TFrameCollector {
public:
    // Returns the whole frames completed by these bytes; a byte that cannot
    // start a valid frame is dropped.
    QList<QByteArray> feed(const QByteArray &bytes);

private:
    QByteArray pending;
};
