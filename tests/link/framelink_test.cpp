/*
 * Exercises TFrameLink's receive search and its send path against a FakePort. Harness builds the
 * link with callbacks that collect accepted frames, other valid frames, trace lines and write
 * results. Its feed queues bytes on the port, then calls SerialRxChar with the count waiting, as a
 * receive event would. In these tests a frame is a header whose low nibble N gives the data
 * length, then a command byte, N data bytes and a checksum equal to the low byte of the sum of all
 * bytes before it, so a frame is 3 to 18 bytes long.
 */
#include "fakeport.h"
#include "framelink.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text)); }

// Appends the checksum to header, command and data.
QByteArray frame(const QByteArray &body)
{
    QByteArray f = body;
    std::uint8_t sum = 0;
    for (char c : body)
        sum = std::uint8_t(sum + std::uint8_t(c));
    f.append(char(sum));
    return f;
}

QByteArray frameOf(int n, std::uint8_t cmd, std::uint8_t fill)
{
    QByteArray body;
    body.append(char(0x10 | n));
    body.append(char(cmd));
    for (int i = 0; i < n; ++i)
        body.append(char(fill + i));
    return frame(body);
}

struct Harness {
    FakePort port;
    QList<QByteArray> accepted, other;
    QStringList trace;
    QList<TFrameLink::WriteResult> results;
    bool visible = true;
    // This is declared after port and the lists, so those already exist when the link is built
    // from params(), whose callbacks capture this Harness.
    TFrameLink link{port, params()};

    TFrameLink::Params params()
    {
        TFrameLink::Params p;
        // Only frames whose header has high nibble 1 and whose command is B2 are accepted. Other
        // frames that pass the checksum go to onOther, as the key frame 01 B8 45 FE does in the
        // cases.
        p.accepts = [](const std::uint8_t *f) { return (f[0] >> 4) == 1 && f[1] == 0xB2; };
        p.onAccepted = [this] { accepted << current(); };
        p.onOther = [this] { other << current(); };
        p.traceVisible = [this] { return visible; };
        p.onTraceLine = [this](const QString &l) { trace << l; };
        p.onWriteResult = [this](TFrameLink::WriteResult r) { results << r; };
        return p;
    }
    QByteArray current() const
    {
        // The callbacks pass no frame, so it is read back from rxframe, with its length taken from
        // its first byte: header 1A gives 13 bytes.
        const int len = TFrameLink::framelength(link.rxframe[0]);
        return QByteArray(reinterpret_cast<const char *>(link.rxframe.data()), len);
    }
    void feed(const QByteArray &bytes)
    {
        port.arrive(bytes, [this](int c) { link.SerialRxChar(c); });
    }
};

// Header 1A means ten data bytes, so the reply is 13 bytes long; its checksum 67 is the low byte
// of the sum of the first twelve.
const QByteArray reply = hex("1AB2010045C0C1C2C3C4C5C667");

} // namespace

TEST(FrameSearch, Cases)
{
    const QByteArray key = hex("01B845FE");
    const QByteArray n0 = frame(hex("10B2"));
    const QByteArray n15 = frameOf(15, 0xB2, 0x20);
    const QByteArray bad = [] { QByteArray f = hex("1AB2010045C0C1C2C3C4C5C667"); f[12] = 0x68; return f; }();
    // Two replies plus four bytes make 30 waiting at one event; one more byte makes 31. The Count
    // rows expect a 31-byte event to be purged unread and a 30-byte one to be read.
    QByteArray thirty = reply + reply + QByteArray(4, '\x0F');          // 30 bytes
    QByteArray thirtyone = reply + reply + QByteArray(5, '\x0F');       // 31 bytes

    struct Case {
        const char *name;
        QList<QByteArray> events;        // bytes of each receive event
        QList<QByteArray> wantAccepted;
        QList<QByteArray> wantOther;
        int wantPurges;
    } cases[] = {
        {"one event", {reply}, {reply}, {}, 0},
        {"split over two events", {reply.left(5), reply.mid(5)}, {reply}, {}, 0},
        {"split at the last byte", {reply.left(12), reply.right(1)}, {reply}, {}, 0},
        {"other frame in one event", {key}, {}, {key}, 0},
        {"key frame split", {key.left(3), key.right(1)}, {}, {key}, 0},
        {"two frames back to back", {reply + key}, {reply}, {key}, 0},
        {"two replies back to back", {reply + frameOf(10, 0xB2, 0x30)}, {reply, frameOf(10, 0xB2, 0x30)}, {}, 0},
        {"stray byte before a frame", {hex("77") + reply}, {reply}, {}, 0},
        {"N = 0 is three bytes", {n0}, {n0}, {}, 0},
        {"N = 15 is eighteen bytes", {n15}, {n15}, {}, 0},
        {"Count 30 is read", {thirty}, {reply, reply}, {}, 0},
        {"Count 31 is purged", {thirtyone}, {}, {}, 1},
        {"bad checksum never dispatched", {bad}, {}, {}, 0},
        {"bad checksum then good frame", {bad + reply}, {reply}, {}, 0},
    };
    for (const Case &c : cases) {
        Harness h;
        for (const QByteArray &e : c.events)
            h.feed(e);
        EXPECT_EQ(h.accepted, c.wantAccepted) << c.name;
        EXPECT_EQ(h.other, c.wantOther) << c.name;
        EXPECT_EQ(h.port.purges, c.wantPurges) << c.name;
        // Accepted frames are traced, one line each; others are not.
        QStringList wantTrace;
        for (const QByteArray &f : c.wantAccepted)
            wantTrace << QString::fromLatin1(" " + f.toHex(' ').toUpper());
        EXPECT_EQ(h.trace, wantTrace) << c.name;
        EXPECT_LT(h.link.unread(), TFrameLink::maxframe) << c.name;
    }
}

TEST(FrameSearch, WrongChecksumTriesTheNextByteAsHeader)
{
    // 01 B8 ... with a bad checksum hides a valid 3-byte frame starting at its second byte.
    Harness h;
    const QByteArray inner = frame(hex("10B2"));      // 10 B2 C2
    h.feed(hex("01") + inner);                       // 01 10 B2 C2: checksum C3 expected, C2 found
    EXPECT_EQ(h.accepted, QList<QByteArray>{inner});
}

TEST(FrameSearch, BurstKeepsWhatTheRingHeld)
{
    Harness h;
    h.feed(reply.left(6));
    h.feed(QByteArray(31, 'x'));                     // purged unread
    EXPECT_EQ(h.port.purges, 1);
    // The purge drops only what waits on the port: the six reply bytes already in the ring
    // survive, and the rest of the reply completes the frame.
    EXPECT_EQ(h.link.unread(), 6);
    h.feed(reply.mid(6));
    EXPECT_EQ(h.accepted, QList<QByteArray>{reply});
}

// A complete frame clears replywait whether it is accepted or goes to onOther; a partial frame
// does not.
TEST(FrameSearch, AnyValidFrameClearsTheReplyCounter)
{
    Harness h;
    h.link.replywait = 20;
    h.feed(reply.left(12));
    EXPECT_EQ(h.link.replywait, 20);
    h.feed(reply.right(1));
    EXPECT_EQ(h.link.replywait, 0);
    h.link.replywait = 20;
    h.feed(hex("01B845FE"));
    EXPECT_EQ(h.link.replywait, 0);
}

TEST(FrameSearch, TracesAcceptedFramesOnly)
{
    Harness h;
    h.feed(hex("01B845FE") + reply);
    ASSERT_EQ(h.trace.size(), 1);
    EXPECT_EQ(h.trace[0], " 1A B2 01 00 45 C0 C1 C2 C3 C4 C5 C6 67");
}

TEST(FrameSearch, LongRandomStreamThenValidFrame)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255), chunk(1, 30);
    Harness h;
    for (int round = 0; round < 20000; ++round) {
        QByteArray e;
        const int n = chunk(rng);
        for (int i = 0; i < n; ++i)
            e.append(char(byte(rng)));
        h.feed(e);
        ASSERT_GE(h.link.rxin, 0);
        ASSERT_LT(h.link.rxin, TFrameLink::ringsize);
        ASSERT_GE(h.link.rxout, 0);
        ASSERT_LT(h.link.rxout, TFrameLink::ringsize);
        ASSERT_LT(h.link.unread(), TFrameLink::maxframe);
    }
    // Whatever is left in the ring, the search resynchronises onto real frames.
    h.accepted.clear();
    // The first reply may be taken up as the tail of a frame begun by leftover random bytes, so
    // three are fed and only the last must come out whole.
    for (int i = 0; i < 3; ++i)
        h.feed(reply);
    ASSERT_FALSE(h.accepted.isEmpty());
    EXPECT_EQ(h.accepted.last(), reply);
}

TEST(FrameSearch, MoreThanTheRingHoldsLosesNothing)
{
    // 17 bytes of an incomplete frame are waiting, then 30 more arrive in one event.
    Harness h;
    // The events here are 17, 18 and 22 bytes long; the four frames must come out whole and in
    // order.
    const QByteArray longframe = frameOf(15, 0xB2, 0x40); // 18 bytes
    h.feed(longframe.left(17));
    h.feed(longframe.right(1) + reply + reply.left(4) + QByteArray());
    h.feed(reply.mid(4) + reply);
    EXPECT_EQ(h.accepted, (QList<QByteArray>{longframe, reply, reply, reply}));
}

TEST(SendCmd, ChecksumWriteTraceAndReplyWindow)
{
    Harness h;
    h.link.portready = true;
    // The checksum is appended: 02+B2+01+00 = B5. Each send is written, traced when the trace is
    // visible, arms replywait at 20 and reports its outcome.
    h.link.sendframe({0x02, 0xB2, 0x01, 0x00});
    EXPECT_EQ(h.port.written, hex("02B20100B5"));
    EXPECT_EQ(h.trace, QStringList{" 02 B2 01 00 B5"});
    EXPECT_EQ(h.link.replywait, 20);
    EXPECT_EQ(h.results, QList<TFrameLink::WriteResult>{TFrameLink::WriteResult::AllWritten});

    h.visible = false;
    // With the trace hidden, the bytes are still written; only the trace line is left out.
    h.link.sendframe({0x01, 0xB8, 0x45});
    EXPECT_EQ(h.port.written.right(4), hex("01B845FE"));
    EXPECT_EQ(h.trace.size(), 1); // no line while the trace is hidden
}

TEST(SendCmd, WriteOutcomes)
{
    // replywait starts at 7 so each row shows whether a send armed it. A port that is not ready
    // writes nothing and leaves it at 7, while a short or failed write still sets it to 20 and
    // adds a trace line; only a failed write clears portready.
    struct Case {
        const char *name;
        bool portready, fail;
        int shortBy;
        int wantWrites, wantReplywait;
        bool wantReady;
        QList<TFrameLink::WriteResult> wantResults;
        int wantTrace;
    } cases[] = {
        {"port not ready: nothing at all", false, false, 0, 0, 7, false, {}, 0},
        {"short write: red, still armed", true, false, 1, 1, 20, true, {TFrameLink::WriteResult::Short}, 1},
        {"write raises: not ready, still armed", true, true, 0, 1, 20, false, {TFrameLink::WriteResult::Raised}, 1},
    };
    for (const Case &c : cases) {
        Harness h;
        h.link.portready = c.portready;
        h.link.replywait = 7;
        h.port.fail = c.fail;
        h.port.shortBy = c.shortBy;
        h.link.sendframe({0x01, 0xB8, 0x45});
        EXPECT_EQ(h.port.writes, c.wantWrites) << c.name;
        EXPECT_EQ(h.link.replywait, c.wantReplywait) << c.name;
        EXPECT_EQ(h.link.portready, c.wantReady) << c.name;
        EXPECT_EQ(h.results, c.wantResults) << c.name;
        EXPECT_EQ(h.trace.size(), c.wantTrace) << c.name;
    }
    // After a raise the next send is skipped.
    Harness h;
    h.link.portready = true;
    h.port.fail = true;
    h.link.sendframe({0x01, 0xB8, 0x45});
    // portready is false after the failed write, so this send writes nothing.
    h.link.sendframe({0x01, 0xB8, 0x45});
    EXPECT_EQ(h.port.writes, 1);
}

TEST(SendCmd, Hex2Ascii)
{
    const std::string want = "0123456789ABCDEF";
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(TFrameLink::hex2ascii(n), want[std::size_t(n)]);
}
