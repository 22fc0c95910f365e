#include "serialport.h"

#include "portlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <map>
#include <poll.h>
#include <sys/stat.h>

namespace jy {

namespace {

QString overrideFor(int number)
{
    return qEnvironmentVariable(QByteArray("JY_COM" + QByteArray::number(number)).constData());
}

// Every JY_COM<n> override as number -> device.
std::map<int, QString> overrides()
{
    std::map<int, QString> result;
    static const QRegularExpression re(QStringLiteral("^JY_COM([0-9]{1,4})$"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys()) {
        const auto m = re.match(key);
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        const QString dev = env.value(key);
        if (n > 0 && !dev.isEmpty())
            result[n] = dev;
    }
    return result;
}

bool lockthere(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

} // namespace

QStringList SerialLockFolders()
{
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
}

QString SerialLockFile(const QString &device)
{
    // As Qt names it: the device's path without "/dev/", each '/' made '_'.
    const bool path = device.startsWith(QLatin1Char('/')) || device.startsWith(QLatin1String("./")) ||
                      device.startsWith(QLatin1String("../"));
    QString name = path ? device : QStringLiteral("/dev/") + device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString file = QStringLiteral("/LCK..") + name;
    for (const QString &folder : SerialLockFolders()) {
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(folder + file) || info.isWritable()))
            return folder + file;
    }
    return {};
}

QString ComPortDevice(int number)
{
    const QString dev = overrideFor(number);
    if (!dev.isEmpty())
        return dev;
    if (number >= 1 && number <= 32)
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    if (number >= 33 && number <= 64)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 33);
    if (number >= 65 && number <= 96)
        return QStringLiteral("/dev/ttyACM%1").arg(number - 65);
    return {};
}

int ComPortNumber(const QString &device)
{
    const QString want = canonical(device);
    for (const auto &[n, dev] : overrides())
        if (dev == device || canonical(dev) == want)
            return n;
    static const QRegularExpression re(QStringLiteral("^/dev/tty(S|USB|ACM)([0-9]+)$"));
    const auto m = re.match(device);
    if (!m.hasMatch())
        return 0;
    const int i = m.captured(2).toInt();
    if (i > 31)
        return 0;
    const QString kind = m.captured(1);
    const int base = kind == QLatin1String("S") ? 1 : kind == QLatin1String("USB") ? 33 : 65;
    const int n = base + i;
    // An override for this number points elsewhere, so the device has no number.
    return overrideFor(n).isEmpty() ? n : 0;
}

QStringList AvailableComPorts()
{
    std::map<int, bool> numbers;
    for (const auto &[n, dev] : overrides())
        numbers[n] = true;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const int n = ComPortNumber(info.systemLocation());
        if (n > 0)
            numbers[n] = true;
    }
    QStringList names;
    for (const auto &entry : numbers)
        names << QStringLiteral("COM%1").arg(entry.first);
    return names;
}

TSerialPort::TSerialPort(QObject *parent) : QObject(parent) { renew(); }

// A QSerialPort reopened after a close can refuse its line settings on some
// devices (pseudo-terminals among them), so every open starts afresh.
void TSerialPort::renew()
{
    if (serial) {
        serial->disconnect(this);
        serial->deleteLater();
    }
    serial = new QSerialPort(this);
    connect(serial, &QSerialPort::readyRead, this, &TSerialPort::handleReadyRead);
    connect(serial, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { handleError(int(e)); });
}

TSerialPort::~TSerialPort() = default;

QString TSerialPort::DeviceName() const { return ComPortDevice(portnumber); }

bool TSerialPort::Open(int number)
{
    Close();
    renew();
    portnumber = number;
    lasterror.clear();
    const QString dev = ComPortDevice(number);
    if (dev.isEmpty()) {
        lasterror = QStringLiteral("COM%1 has no serial device").arg(number);
        return false;
    }
    serial->setPortName(dev);
    readerrors = 0;
    // A stale lock is cleared first: Qt would judge most forms by their age alone, and take a
    // running terminal program's lock once it is half a minute old. Should the opening still
    // find a lock in the way (one made meanwhile), it is judged once more. Qt says only
    // PermissionError of a lock it could not take: the lock file then lies there.
    for (int attempt = 0;; ++attempt) {
        lasterror = clearportlock(dev);
        if (!lasterror.isEmpty())
            return false;
        if (serial->open(QIODevice::ReadWrite))
            break;
        const QString why = serial->errorString();
        const bool lockinway = serial->error() == QSerialPort::PermissionError && lockthere(SerialLockFile(dev));
        serial->clearError();
        if (!lockinway || attempt == 1) {
            lasterror = QStringLiteral("%1: %2").arg(dev, why);
            if (lockinway)
                lasterror += QStringLiteral(" (lock file %1)").arg(SerialLockFile(dev));
            return false;
        }
    }
    const bool lineok = serial->setBaudRate(QSerialPort::Baud38400) &&
                        serial->setParity(QSerialPort::OddParity) &&
                        serial->setDataBits(QSerialPort::Data8) &&
                        serial->setStopBits(QSerialPort::OneStop) &&
                        serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!lineok) {
        lasterror = QStringLiteral("%1: %2").arg(dev, serial->errorString());
        serial->close();
        serial->clearError();
        return false;
    }
    // Pseudo-terminals and some adapters have no modem lines; that is no reason to fail.
    serial->setDataTerminalReady(true);
    serial->setRequestToSend(true);
    serial->clearError();
    return true;
}

void TSerialPort::Close()
{
    closing = true;
    if (serial->isOpen())
        serial->close();
    serial->clearError();
    closing = false;
}

bool TSerialPort::IsOpen() const { return serial->isOpen(); }

void TSerialPort::PurgeRead()
{
    if (serial->isOpen())
        serial->clear(QSerialPort::Input);
}

void TSerialPort::PurgeWrite()
{
    if (serial->isOpen())
        serial->clear(QSerialPort::Output);
}

int TSerialPort::WriteBytes(const std::uint8_t *bytes, int len)
{
    if (!serial->isOpen()) {
        lasterror = QStringLiteral("port not open");
        return -1;
    }
    const qint64 n = serial->write(reinterpret_cast<const char *>(bytes), len);
    if (n < 0) {
        lasterror = serial->errorString();
        return -1;
    }
    serial->flush();
    return int(n);
}

bool TSerialPort::ReadByte(std::uint8_t &byte)
{
    if (!serial->isOpen())
        return false;
    char c = 0;
    if (serial->read(&c, 1) != 1)
        return false;
    byte = std::uint8_t(c);
    return true;
}

int TSerialPort::BytesWaiting() const
{
    return serial->isOpen() ? int(serial->bytesAvailable()) : 0;
}

void TSerialPort::handleReadyRead()
{
    readerrors = 0;
    const int count = BytesWaiting();
    if (count > 0 && OnRxChar)
        OnRxChar(count);
}

bool TSerialPort::hungup() const
{
    pollfd p{int(serial->handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TSerialPort::handleError(int error)
{
    // A vanished device keeps the read notifier firing: a hung-up line reads 0 bytes
    // with whatever errno was left, so Qt's kind of error alone does not tell it. Close
    // it, so that the program neither spins nor writes into nothing.
    if (closing || !serial->isOpen())
        return;
    if (error == QSerialPort::ResourceError)
        lose(serial->errorString());
    else if (error == QSerialPort::ReadError && hungup())
        lose(QStringLiteral("%1: the device hung up").arg(serial->portName()));
    else if (error == QSerialPort::ReadError && ++readerrors >= 3)
        lose(serial->errorString());
}

void TSerialPort::lose(const QString &reason)
{
    lasterror = reason;
    Close();
    if (OnLost)
        OnLost(reason);
}

} // namespace jy
