#include "messages.h"
#include "notalock.h"
#include "portholder.h"
#include "ptydevice.h"
#include "serialport.h"
#include "testport.h"
#include "serialwatch.h"
#include "waitfor.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and restores it.
struct EnvGuard {
    QByteArray name, old;
    bool had;
    EnvGuard(const char *n, const QString &value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, value.toLocal8Bit());
    }
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

class EchoDevice : public TPtyDevice {
public:
    QByteArray got;
    bool echo = true;
protected:
    void received(const QByteArray &bytes) override
    {
        got += bytes;
        if (echo)
            send(bytes);
    }
};

} // namespace

TEST(PortMap, NumbersMapToDevices)
{
    qunsetenv("JY_COM1");
    qunsetenv("JY_COM33");
    qunsetenv("JY_COM65");
    const struct { int n; const char *dev; } cases[] = {
        {1, "/dev/ttyS0"},    {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"}, {96, "/dev/ttyACM31"}, {0, ""},            {97, ""}, {-3, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jy::ComPortDevice(c.n), QString::fromLatin1(c.dev)) << c.n;
        if (*c.dev) {
            EXPECT_EQ(jy::ComPortNumber(QString::fromLatin1(c.dev)), c.n) << c.dev;
        }
    }
    EXPECT_EQ(jy::ComPortNumber("/dev/ttyS32"), 0);
    EXPECT_EQ(jy::ComPortNumber("/dev/pts/3"), 0);
    restoreport1();
}

TEST(PortMap, OverrideWins)
{
    EnvGuard g("JY_COM33", "/dev/pts/77");
    EXPECT_EQ(jy::ComPortDevice(33), "/dev/pts/77");
    EXPECT_EQ(jy::ComPortNumber("/dev/pts/77"), 33);
    // The device that the number would have named no longer has it.
    EXPECT_EQ(jy::ComPortNumber("/dev/ttyUSB0"), 0);
    EXPECT_TRUE(jy::AvailableComPorts().contains("COM33"));
}

TEST(SerialPort, OpenFailureCarriesTheSystemReason)
{
    EnvGuard g("JY_COM9", "/nonexistent/tty");
    jy::TSerialPort port;
    EXPECT_FALSE(port.Open(9));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.LastError().contains("/nonexistent/tty")) << port.LastError().toStdString();
    EXPECT_GT(port.LastError().size(), QString("/nonexistent/tty: ").size());

    EXPECT_FALSE(port.Open(0));
    EXPECT_FALSE(port.LastError().isEmpty());
    // Operations on a closed port do nothing and report a failed write.
    port.PurgeRead();
    port.PurgeWrite();
    const std::uint8_t b[2] = {1, 2};
    EXPECT_EQ(port.WriteBytes(b, 2), -1);
    std::uint8_t c = 0;
    EXPECT_FALSE(port.ReadByte(c));
    EXPECT_EQ(port.BytesWaiting(), 0);
}

TEST(SerialPort, ExchangesBytesOverPty)
{
    EchoDevice dev;
    ASSERT_TRUE(dev.isOpen());
    EnvGuard g("JY_COM7", dev.slavePath());
    jy::TSerialPort port;
    ASSERT_TRUE(port.Open(7)) << port.LastError().toStdString();
    EXPECT_TRUE(port.IsOpen());

    QByteArray got;
    int events = 0;
    port.OnRxChar = [&](int count) {
        ++events;
        EXPECT_GT(count, 0);
        for (int i = 0; i < count; ++i) {
            std::uint8_t b;
            if (!port.ReadByte(b))
                break;
            got.append(char(b));
        }
    };
    const std::uint8_t frame[4] = {0x01, 0xB8, 0x45, 0xFE};
    EXPECT_EQ(port.WriteBytes(frame, 4), 4);
    ASSERT_TRUE(waitFor([&] { return got.size() == 4; }, 5000));
    EXPECT_EQ(got, QByteArray("\x01\xB8\x45\xFE", 4));
    EXPECT_EQ(dev.got, got);
    EXPECT_GE(events, 1);

    // Purge drops bytes that wait unread.
    port.OnRxChar = nullptr;
    dev.sendRaw(QByteArray(10, 'x'));
    ASSERT_TRUE(waitFor([&] { return port.BytesWaiting() > 0; }, 5000));
    port.PurgeRead();
    EXPECT_EQ(port.BytesWaiting(), 0);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    // Reopening the same number works.
    EXPECT_TRUE(port.Open(7)) << port.LastError().toStdString();
}

TEST(SerialPort, UnplugClosesThePortWithoutSpinning)
{
    // Left idle, the hang-up shows only to the read notifier; a write meets it too.
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "written to after the unplug" : "idle");
        EchoDevice dev;
        EnvGuard g("JY_COM8", dev.slavePath());
        jy::TSerialPort port;
        ASSERT_TRUE(port.Open(8));
        int lost = 0;
        QString reason;
        port.OnLost = [&](const QString &why) {
            ++lost;
            reason = why;
            EXPECT_FALSE(port.IsOpen());
        };
        int rx = 0;
        port.OnRxChar = [&](int) { ++rx; };
        TSerialWatch qt(port);
        ASSERT_TRUE(qt.watching);
        dev.unplug();
        const std::uint8_t b[1] = {0x55};
        if (write)
            port.WriteBytes(b, 1);
        ASSERT_TRUE(waitFor([&] { return !port.IsOpen(); })) << qt.errors << " errors, the port still open";
        EXPECT_EQ(lost, 1);
        EXPECT_FALSE(reason.isEmpty());
        // Nothing more comes once the port is closed: no error, no read, no spin.
        EXPECT_LE(qt.errors, 3);
        EXPECT_TRUE(qt.quiet(200)) << qt.errors;
        EXPECT_EQ(qt.reads, 0);
        EXPECT_EQ(rx, 0);
        EXPECT_EQ(lost, 1);
        EXPECT_EQ(port.WriteBytes(b, 1), -1);

        // Plugged in again, the port opens again.
        dev.replug();
        ASSERT_TRUE(dev.isOpen());
        EnvGuard again("JY_COM8", dev.slavePath());
        ASSERT_TRUE(port.Open(8)) << port.LastError().toStdString();
        EXPECT_EQ(port.WriteBytes(b, 1), 1);
        EXPECT_TRUE(waitFor([&] { return dev.got == QByteArray(1, 0x55); }));
    }
}

namespace {

// How many of this process's descriptors are open on the device.
int opensof(const QString &device)
{
    int n = 0;
    for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        n += fd.symLinkTarget() == device;
    return n;
}

} // namespace

// Another program's lock in each form programs write it, that program running or gone, the
// lock fresh or a minute old. A running program's lock refuses the port, whatever follows
// its pid and whatever its age, and is left byte for byte; a stale one is taken at once. A
// lock that names no program is taken once it is half a minute old, as Qt takes it.
TEST(SerialPort, APortLockIsJudgedByWhoseItIs)
{
    EchoDevice dev;
    EnvGuard g("JY_COM7", dev.slavePath());
    const QString lock = TPortHolder::discoverLock(7);
    ASSERT_FALSE(lock.isEmpty());
    EXPECT_EQ(jy::SerialLockFile(dev.slavePath()), lock);
    ASSERT_FALSE(QFile::exists(lock)) << "the lock outlived the close";
    const int opens = opensof(dev.slavePath());

    for (const TPortHolder::Form form : TPortHolder::forms)
        for (const bool live : {true, false})
            for (const int age : {0, 60}) {
                if (!TPortHolder::namesprogram(form) && !live)
                    continue;
                SCOPED_TRACE(QStringLiteral("%1, %2, %3 s old").arg(TPortHolder::name(form), live ? "running" : "gone").arg(age).toStdString());
                TPortHolder holder(lock, form, age);
                ASSERT_TRUE(holder.made);
                if (!live)
                    holder.die();
                const bool refused = TPortHolder::namesprogram(form) ? live && form != TPortHolder::QtOther
                                                                     : form == TPortHolder::Empty && age == 0;
                jy::TSerialPort port;
                const bool opened = port.Open(7);
                const QString why = port.LastError();
                EXPECT_EQ(opened, !refused) << why.toStdString();
                if (opened != !refused) {
                    port.Close();
                    continue;
                }
                if (refused) {
                    EXPECT_FALSE(port.IsOpen());
                    EXPECT_EQ(opensof(dev.slavePath()), opens);
                    EXPECT_TRUE(why.startsWith(dev.slavePath() + ": ") && why.contains(lock)) << why.toStdString();
                    const QString reason = form == TPortHolder::Empty
                                               ? QStringLiteral("names no program")
                                               : QStringLiteral("in use by another program (pid %1,").arg(holder.pid);
                    EXPECT_TRUE(why.contains(reason)) << why.toStdString();
                    EXPECT_TRUE(holder.untouched());
                } else {
                    // The lock is this program's now, and goes with the close.
                    EXPECT_EQ(jy::readregular(lock, 64).bytes.split('\n').value(0), QByteArray::number(qint64(getpid())));
                    port.Close();
                    EXPECT_FALSE(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink());
                }
            }

    // Opened through a link, the device is still held under its own name.
    {
        QTemporaryDir links;
        const QString link = links.filePath("ttyJY");
        ASSERT_TRUE(QFile::link(dev.slavePath(), link));
        EnvGuard vialink("JY_COM7", link);
        TPortHolder holder(lock);
        ASSERT_TRUE(holder.made);
        jy::TSerialPort port;
        EXPECT_FALSE(port.Open(7));
        EXPECT_TRUE(port.LastError().contains("another program")) << port.LastError().toStdString();
        EXPECT_TRUE(holder.untouched());
        EXPECT_FALSE(QFile::exists(jy::SerialLockFile(link)));
    }

    // A lock of this very program is no other program's.
    {
        QFile own(lock);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write(QByteArray::number(qint64(getpid())).rightJustified(10, ' ') + '\n');
        own.close();
        jy::TSerialPort port;
        const bool opened = port.Open(7);
        EXPECT_FALSE(port.LastError().contains("another program")) << port.LastError().toStdString();
        if (opened)
            port.Close();
        QFile::remove(lock);
    }

    // What holds no lock is neither waited in nor read whole, nor replaced.
    for (const char *kind : TNotALock::kinds) {
        SCOPED_TRACE(kind);
        TNotALock notalock(lock, kind);
        ASSERT_TRUE(notalock.made);
        jy::TSerialPort port;
        EXPECT_FALSE(port.Open(7));
        EXPECT_TRUE(port.LastError().contains(lock)) << port.LastError().toStdString();
        notalock.expectUntouched();
    }
}

TEST(Messages, HookAnswersInPlaceOfTheBox)
{
    QString text, caption, detail;
    int buttons = -1;
    jy::MessageBoxHook() = [&](const QString &t, const QString &c, const QString &d, int b) {
        text = t;
        caption = c;
        detail = d;
        buttons = b;
        return jy::IDNO;
    };
    QCoreApplication::setApplicationName("tessel");
    EXPECT_EQ(jy::MessageBox("Save?", "Q", "why", jy::MB_YESNO), jy::IDNO);
    EXPECT_EQ(text, "Save?");
    EXPECT_EQ(caption, "Q");
    EXPECT_EQ(detail, "why");
    EXPECT_EQ(buttons, jy::MB_YESNO);
    jy::ShowMessage("Com Port Invalid", "denied");
    EXPECT_EQ(caption, QApplication::applicationDisplayName());
    EXPECT_EQ(detail, "denied");
    EXPECT_EQ(buttons, jy::MB_OK);
    jy::MessageBoxHook() = nullptr;
}
