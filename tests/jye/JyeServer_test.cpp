// The machine command end to end: the library opens the port that JY_COM<n>
// points at, and a machine on a pseudo-terminal answers.

#include "JyeServer.h"
#include "mcnsim.h"

#include <QByteArray>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// This must agree with the JY_COM11 variable that SetUp sets, because the library finds the device
// for port 11 through that variable.
constexpr int port = 11;

// Each test gets a fresh simulated machine. SetUp stops the test if its pseudo-terminal did not
// open, then points port 11 at it, and TearDown removes the variable so later tests do not inherit
// it.
class McnCommandTest : public ::testing::Test {
protected:
    TMcnSim machine;

    void SetUp() override
    {
        ASSERT_TRUE(machine.isOpen());
        qputenv("JY_COM11", machine.slavePath().toLocal8Bit());
    }
    void TearDown() override { qunsetenv("JY_COM11"); }

    // Runs the command; returns the library's lines on standard error.
    static QStringList run(std::uint8_t param, std::uint8_t cmd, const char *tc)
    {
        // Only lines starting with the library's prefix are kept, so an empty list means the
        // command reported no failure; any other standard-error output is ignored.
        testing::internal::CaptureStderr();
        ZeRuvadu_McnCommandWithTC(param, cmd, tc);
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        QStringList lines;
        for (const QString &l : err.split('\n'))
            if (l.startsWith("JyeServer:"))
                lines << l;
        return lines;
    }
};

} // namespace

TEST_F(McnCommandTest, SendsTimeDataInBcdOnceAndTakesTheAck)
{
    // The expected bytes are 24, the command, then frames, seconds, minutes and hours in BCD, then
    // a checksum that is the low byte of the sum of the others: for 01:02:03:04, 24+31+04+03+02+01
    // = 5F.
    struct Row {
        std::uint8_t cmd;
        const char *tc;
        QByteArray frame;
    } rows[] = {
        {0x31, "01:02:03:04", QByteArray::fromHex("2431040302015F")},
        {0x31, "23:59:59:29", QByteArray::fromHex("24312959592353")},
        {0x10, "00:00:00:00", QByteArray::fromHex("24100000000034")},
        {0xFF, "10:20:30:12", QByteArray::fromHex("24FF1230201095")},
        // A short text: the missing places read as 0.
        {0x31, "12:34", QByteArray::fromHex("2431000034129B")},
    };
    // The simulator's records are cleared for each row so each row sees only its own bytes; a
    // single entry in frames shows the command went out once, with no resend.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tc);
        machine.frames.clear();
        machine.received_all.clear();
        EXPECT_TRUE(run(port, r.cmd, r.tc).isEmpty());
        EXPECT_EQ(machine.received_all, r.frame);
        EXPECT_EQ(machine.frames.size(), 1);
    }
}

TEST_F(McnCommandTest, EachFailureLeavesOneLine)
{
    struct Row {
        const char *name;
        int param;
        bool silent, refuse;
        const char *says;
        int frames;
    } rows[] = {
        {"machine silent", port, true, false, "no answer to command 31", 1},
        {"machine refuses", port, false, true, "command 31 refused", 1},
        {"port without a device", 12, false, false, "not opened", 0},
        {"port number 0", 0, false, false, "not opened", 0},
    };
    // Port 12 names a path with no device, so opening fails before any frame is sent; the frames
    // column expects 0 for it and for port 0.
    qputenv("JY_COM12", "/nonexistent/tty-of-no-machine");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        machine.frames.clear();
        // These flags carry over from row to row, so every row sets both.
        machine.silent = r.silent;
        machine.refuse = r.refuse;
        const QStringList lines = run(std::uint8_t(r.param), 0x31, "01:02:03:04");
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("JyeServer: COM%1: ").arg(r.param))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(r.says)) << lines[0].toStdString();
        EXPECT_EQ(machine.frames.size(), r.frames);
    }
    qunsetenv("JY_COM12");
}

// The port is closed after each command, so the next one can open it again.
TEST_F(McnCommandTest, CommandsInARowEachOpenThePortAfresh)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(run(port, 0x31, (QByteArray("00:00:00:0") + QByteArray::number(i)).constData()).isEmpty());
    ASSERT_EQ(machine.frames.size(), 3);
    // Byte 2 of the third frame is its frames field, which holds 02 from 00:00:00:02.
    EXPECT_EQ(std::uint8_t(machine.frames[2][2]), 0x02);
}
