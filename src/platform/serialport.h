#pragma once
// The one serial layer of both programs: a port opened by its number, with the
// line settings the devices speak (38400 8O1, no flow control, DTR and RTS on).

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QSerialPort;

namespace jy {

// Port number -> device path: JY_COM<n> wins, else 1-32 ttyS0-31,
// 33-64 ttyUSB0-31, 65-96 ttyACM0-31; any other number has no device.
QString ComPortDevice(int number);

// Device path -> port number by the same map (overrides first); 0 when the
// device has no number.
int ComPortNumber(const QString &device);

// Names "COM<n>" of the serial devices that exist and of every JY_COM<n>
// override, in ascending port order without doubles.
QStringList AvailableComPorts();

// The folders where serial devices' lock files lie, in the order Qt tries them.
QStringList SerialLockFolders();

// The lock file that opening the device takes, LCK..<name> in the first lock folder
// that can hold it (where terminal programs put theirs); empty when none can.
QString SerialLockFile(const QString &device);

class TSerialPort : public QObject {
    Q_OBJECT
public:
    explicit TSerialPort(QObject *parent = nullptr);
    ~TSerialPort() override;

    // Opens the device of port `number`; false on failure, with the system's
    // reason in LastError(). An open port is closed first. A port whose lock file
    // names another running program is refused, and its lock left as it is; a stale
    // lock is taken.
    virtual bool Open(int number);
    virtual void Close();
    virtual bool IsOpen() const;
    // Discard what waits in the input or output buffers; nothing when closed.
    virtual void PurgeRead();
    virtual void PurgeWrite();
    // Writes len bytes in one call. Returns the number of bytes accepted, or -1
    // when the write failed outright (port closed, device gone).
    virtual int WriteBytes(const std::uint8_t *bytes, int len);
    // Reads one byte; false when none is waiting.
    virtual bool ReadByte(std::uint8_t &byte);
    virtual int BytesWaiting() const;

    QString LastError() const { return lasterror; }
    int PortNumber() const { return portnumber; }
    QString DeviceName() const;

    // Fired on the GUI thread with the number of bytes waiting.
    std::function<void(int count)> OnRxChar;
    // Fired once when the device went away (unplugged, pty closed, hung up); the
    // port is closed by then.
    std::function<void(const QString &reason)> OnLost;

protected:
    QString lasterror;
    int portnumber = 0;

private:
    void renew();
    void handleReadyRead();
    void handleError(int error);
    bool hungup() const;
    void lose(const QString &reason);

    QSerialPort *serial = nullptr;
    int readerrors = 0;    // read errors since the last byte read
    bool closing = false;  // errors raised by a close are no loss
};

} // namespace jy
