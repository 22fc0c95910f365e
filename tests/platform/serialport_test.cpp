#include "messages.h"
#include "ptydevice.h"
#include "serialport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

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
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 4, 5000);
    EXPECT_EQ(got, QByteArray("\x01\xB8\x45\xFE", 4));
    EXPECT_EQ(dev.got, got);
    EXPECT_GE(events, 1);

    // Purge drops bytes that wait unread.
    port.OnRxChar = nullptr;
    dev.sendRaw(QByteArray(10, 'x'));
    QTRY_VERIFY_WITH_TIMEOUT(port.BytesWaiting() > 0, 5000);
    port.PurgeRead();
    EXPECT_EQ(port.BytesWaiting(), 0);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    // Reopening the same number works.
    EXPECT_TRUE(port.Open(7)) << port.LastError().toStdString();
}

TEST(SerialPort, UnplugClosesThePortWithoutSpinning)
{
    EchoDevice dev;
    EnvGuard g("JY_COM8", dev.slavePath());
    jy::TSerialPort port;
    ASSERT_TRUE(port.Open(8));
    int lost = 0;
    port.OnLost = [&](const QString &) { ++lost; };
    int rx = 0;
    port.OnRxChar = [&](int) { ++rx; };
    dev.unplug();
    // The hang-up may only show at the next read or write.
    const std::uint8_t b[1] = {0x55};
    port.WriteBytes(b, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!port.IsOpen(), 5000);
    EXPECT_EQ(lost, 1);
    QTest::qWait(100);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(port.WriteBytes(b, 1), -1);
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
