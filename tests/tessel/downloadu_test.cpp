// The Connect window end to end: the real serial class talks to the keyboard
// simulator on a pseudo-terminal that JY_COM5 points at.

#include "comnumberu.h"
#include "downloadu.h"
#include "kbdsim.h"
#include "messages.h"
#include "portholder.h"
#include "serialwatch.h"
#include "waitfor.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int port = 5;

struct Message {
    QString text, caption, detail;
};

class ConnectTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TesselState st;
    TComNumberF chooser;
    TKbdSim sim;
    std::unique_ptr<TDownloadf> w;
    QList<Message> messages;

    void SetUp() override
    {
        ASSERT_TRUE(sim.isOpen());
        qputenv("JY_COM5", sim.slavePath().toLocal8Bit());
        st.kbdsettings.setProgdir(dir.path() + "/");
        st.kbdsettings.setComnumber(port);
        jy::MessageBoxHook() = [this](const QString &t, const QString &c, const QString &d, int) {
            messages << Message{t, c, d};
            return jy::IDOK;
        };
        w = std::make_unique<TDownloadf>(st, chooser);
    }
    void TearDown() override
    {
        w.reset();
        jy::MessageBoxHook() = nullptr;
        TComNumberF::ShowHook() = nullptr;
        qunsetenv("JY_COM5");
    }

    void open(int kbdtype)
    {
        st.kbdsettings.setKbdtype(kbdtype);
        w->Setupcom();
        ASSERT_TRUE(w->link.portready) << w->Serial->LastError().toStdString();
        w->show();
    }

    // Starts a transfer and steps it tick by tick, each tick once the answer
    // to the previous frame is in (the pace of a keyboard that answers at once).
    void transfer(int item, QPushButton *button)
    {
        w->ComboBox1->setCurrentIndex(item);
        w->LoadkeyClick(button);
        w->Timer1->stop(); // the test ticks by itself
        int guard = 0;
        while (w->transfer.state != 0 && guard++ < 2000) {
            w->Timer1Timer();
            if (w->link.replywait != 0) {
                ASSERT_TRUE(waitFor([this] { return w->link.replywait == 0; })) << "no answer";
            }
        }
        ASSERT_EQ(w->transfer.state, 0);
    }

    static QByteArray checked(QByteArray body)
    {
        body.append(char(TPtyDevice::checksum(body, int(body.size()))));
        return body;
    }
};

} // namespace

TEST_F(ConnectTest, MachineAllDownloadSendsTheBlockTables)
{
    for (std::size_t i = 0; i < st.machinekbd.bytes.size(); ++i)
        st.machinekbd.bytes[i] = std::uint8_t(i * 13 + 1);
    open(0);
    transfer(0, w->Setkey);
    ASSERT_EQ(sim.frames.size(), 475);
    const int bases[] = {4, 26, 42, 58, 74, 266, 426, 474};
    const int counts[] = {22, 15, 15, 15, 192, 160, 48, 8};
    int i = 0;
    for (int b = 0; b < 8; ++b)
        for (int a = 0; a < counts[b]; ++a, ++i) {
            QByteArray want;
            want.append(char(0x03)).append(char(0xB1)).append(char(b + 1)).append(char(a));
            want.append(char(st.machinekbd.bytes[std::size_t(bases[b] + a)]));
            ASSERT_EQ(sim.frames[i], checked(want)) << b + 1 << ":" << a;
        }
    EXPECT_EQ(w->Label2->text(), "finished");
    EXPECT_EQ(w->Label2->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(w->Label1->palette().color(QPalette::Window), QColor(0, 255, 0));
}

TEST_F(ConnectTest, MachineAllUploadFillsBlocksAndTellsTheOwner)
{
    const int bases[] = {4, 26, 42, 58, 74, 266};
    const int sizes[] = {22, 16, 16, 16, 192, 160};
    for (int b = 1; b <= 8; ++b)
        for (int a = 0; a < 256; ++a)
            sim.at(b, a) = std::uint8_t(b * 31 + a);
    int toldAfterFrames = -1;
    QByteArray keysWhenTold;
    w->OnKeyblockRead = [&] {
        toldAfterFrames = int(sim.frames.size());
        keysWhenTold = QByteArray(reinterpret_cast<const char *>(st.machinekbd.bytes.data()) + 4, 22);
    };
    open(0);
    transfer(0, w->Loadkey);
    EXPECT_EQ(sim.frames.size(), 3 + 2 + 2 + 2 + 25 + 21);
    EXPECT_EQ(toldAfterFrames, 3);
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(std::uint8_t(keysWhenTold[k]), std::uint8_t(31 + k));
    for (int b = 0; b < 6; ++b)
        for (int a = 0; a < sizes[b]; ++a)
            ASSERT_EQ(st.machinekbd.bytes[std::size_t(bases[b] + a)], std::uint8_t((b + 1) * 31 + a)) << b + 1 << ":" << a;
    EXPECT_EQ(st.machinekbd.bytes[426], 0); // GPO and macros are never read
    EXPECT_EQ(st.machinekbd.bytes[474], 0);
    EXPECT_TRUE(st.kbdchanged);
}

TEST_F(ConnectTest, MonitorFormatsGoAsSixteenDeviceBytes)
{
    st.monitorkbd.setdefaults();
    open(1);
    transfer(4, w->Setkey);
    ASSERT_EQ(sim.frames.size(), 240);
    for (int f = 0; f < 15; ++f) {
        const TMonFormat fmt = st.monitorkbd.format(f);
        for (int j = 0; j < 16; ++j) {
            EXPECT_EQ(sim.at(4, 16 * f + j), fmt.bytes[std::size_t(1 + j)]) << f << ":" << j;
        }
    }
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&sim.at(4, 16)), 8), QByteArray("LCRS    "));
    EXPECT_EQ(sim.eeprom[4][240], 0); // the sixteenth format is not written
}

TEST_F(ConnectTest, RepliesAreStoredWhileIdle)
{
    open(0);
    // Block 1 at offset 16: d0 to d5 are key codes 17 to 22, d6 and d7 fall outside.
    const std::uint8_t before26 = st.machinekbd.bytes[26];
    sim.send(TKbdSim::readreply(1, 16, QByteArray("\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7", 8)));
    ASSERT_TRUE(waitFor([&] { return st.machinekbd.keycode(21) == std::uint8_t(0xA5); }, 5000));
    for (int k = 16; k < 22; ++k)
        EXPECT_EQ(st.machinekbd.keycode(k), std::uint8_t(0xA0 + k - 16));
    EXPECT_EQ(st.machinekbd.bytes[26], before26);
    // A short reply stores only the values it carries.
    sim.send(TKbdSim::readreply(2, 0, QByteArray("\x51\x52", 2)));
    ASSERT_TRUE(waitFor([&] { return st.machinekbd.bytes[27] == std::uint8_t(0x52); }, 5000));
    EXPECT_EQ(st.machinekbd.bytes[28], 0);
    EXPECT_EQ(w->transfer.state, 0);
}

TEST_F(ConnectTest, FaultyLinesStillTransfer)
{
    struct Case {
        const char *name;
        int garbage;
        bool burst, badChecksum;
        bool completes;
    } cases[] = {
        // Garbage that claims no long frame, so it cannot hold back the answer behind it.
        {"garbage before every answer", 5, false, false, true},
        {"answers in bursts above 30 bytes", 0, true, false, false},
        {"bad checksums", 0, false, true, false},
    };
    open(0);
    for (const Case &c : cases) {
        sim.frames.clear();
        sim.garbage = c.garbage;
        sim.garbageMask = 0xF0;
        sim.burst = c.burst;
        sim.badChecksum = c.badChecksum;
        w->ComboBox1->setCurrentIndex(2);
        w->LoadkeyClick(w->Setkey);
        ASSERT_TRUE(waitFor([&] { return w->transfer.state == 0; }, 20000));
        if (c.completes) {
            EXPECT_EQ(w->Label2->text(), "finished") << c.name;
            EXPECT_EQ(sim.frames.size(), 15) << c.name;
        } else {
            EXPECT_EQ(w->umessage->text(), "Abort No Coms") << c.name;
            EXPECT_EQ(sim.frames.size(), 1) << c.name;
        }
    }
}

TEST_F(ConnectTest, SilentKeyboardAbortsOnTheTwentiethTick)
{
    sim.silent = true;
    open(0);
    w->ComboBox1->setCurrentIndex(1);
    w->LoadkeyClick(w->Setkey);
    w->Timer1->stop();
    w->Timer1Timer(); // the first frame
    ASSERT_TRUE(waitFor([&] { return sim.frames.size() == 1; }, 5000));
    for (int t = 1; t < 20; ++t) {
        w->Timer1Timer();
        ASSERT_EQ(w->transfer.state, 1) << t;
    }
    w->Timer1Timer();
    EXPECT_EQ(w->transfer.state, 0);
    EXPECT_EQ(w->umessage->text(), "Abort No Coms");
    EXPECT_EQ(w->umessage->palette().color(QPalette::Window), QColor(255, 0, 0));
    w->Timer1Timer();
    QTest::qWait(50);
    EXPECT_EQ(sim.frames.size(), 1);
}

// The timer runs while a transfer runs: it stops when the transfer is done, when it is
// aborted, and when the window is closed in the middle of it.
TEST_F(ConnectTest, TheTimerStopsWhenATransferEnds)
{
    struct Case {
        const char *name;
        int silentAfter; // -1: the keyboard answers every frame
        bool close;
        QString umessage; // empty: the answer to the last frame may still show
        int frames;
    } cases[] = {
        {"done", -1, false, "Download key values", 22},
        {"aborted", 3, false, "Abort No Coms", 4},
        {"closed", -1, true, "", -1},
    };
    open(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.frames.clear();
        sim.silentAfter = c.silentAfter;
        w->ComboBox1->setCurrentIndex(1);
        w->LoadkeyClick(w->Setkey);
        EXPECT_TRUE(w->Timer1->isActive());
        int sent = -1;
        if (c.close) {
            ASSERT_TRUE(waitFor([&] { return sim.frames.size() >= 5; }));
            sent = w->transfer.eeptr;
            w->close();
            EXPECT_EQ(w->transfer.state, 0);
        }
        ASSERT_TRUE(waitFor([&] { return !w->Timer1->isActive(); }, 10000));
        EXPECT_EQ(w->transfer.state, 0);
        if (!c.umessage.isEmpty()) {
            EXPECT_EQ(w->umessage->text(), c.umessage);
        }
        QTest::qWait(200);
        EXPECT_EQ(sim.frames.size(), c.close ? sent : c.frames);
        w->show();
    }
}

TEST_F(ConnectTest, PortThatDoesNotOpen)
{
    qputenv("JY_COM6", "/nonexistent/ttyJY");
    open(0);
    TComNumberF::ShowHook() = [](TComNumberF &d) { d.ComboBox1->setEditText("COM6"); };
    w->Port1Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, "Com Port Invalid");
    EXPECT_TRUE(messages[0].detail.contains("/nonexistent/ttyJY")) << messages[0].detail.toStdString();
    EXPECT_EQ(w->Port1->text(), "Com?");
    EXPECT_FALSE(w->Port1->isChecked());
    EXPECT_FALSE(w->link.portready);
    EXPECT_EQ(st.kbdsettings.comnumber(), 6);
    // Already saved with the new number.
    TKbdSettings saved(dir.path() + "/");
    ASSERT_TRUE(saved.readconfig());
    EXPECT_EQ(saved.comnumber(), 6);
    // Nothing goes out: a key press is skipped silently, a transfer aborts.
    w->sendkey(0x45);
    EXPECT_EQ(w->link.replywait, 0);
    transfer(1, w->Setkey);
    EXPECT_EQ(w->umessage->text(), "Abort No Coms");
    qunsetenv("JY_COM6");

    // Choosing the good port again opens it.
    TComNumberF::ShowHook() = [](TComNumberF &d) { d.ComboBox1->setEditText("COM5"); };
    w->Port1Click();
    EXPECT_TRUE(w->link.portready);
    EXPECT_TRUE(w->Port1->isChecked());
    EXPECT_EQ(w->Port1->text(), "COM5");
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ConnectTest, UnplugDuringTransferEndsClearly)
{
    open(0);
    TSerialWatch qt(*w->Serial);
    ASSERT_TRUE(qt.watching);
    sim.unplugAfter = 10;
    w->ComboBox1->setCurrentIndex(5);
    w->LoadkeyClick(w->Setkey);
    ASSERT_TRUE(waitFor([&] { return w->transfer.state == 0; }, 10000));
    EXPECT_EQ(w->umessage->text(), "Abort No Coms");
    EXPECT_FALSE(w->Serial->IsOpen());
    EXPECT_FALSE(w->link.portready);
    EXPECT_EQ(w->Port1->text(), "Com?");
    // No busy loop afterwards: Qt reports nothing more on the closed port.
    EXPECT_TRUE(qt.quiet(300)) << qt.errors << " errors";
    EXPECT_TRUE(waitFor([&] { return !w->Timer1->isActive(); }));
    // A later key press sends nothing and does not hang.
    w->sendkey(0x45);
    EXPECT_EQ(w->link.replywait, 0);
}

TEST_F(ConnectTest, UnplugWhileIdleClosesThePortAndTheMenuOpensItAgain)
{
    open(0);
    EXPECT_EQ(w->Port1->text(), "Com:5");
    TSerialWatch qt(*w->Serial);
    ASSERT_TRUE(qt.watching);
    sim.unplug();
    ASSERT_TRUE(waitFor([&] { return !w->Serial->IsOpen(); })) << qt.errors << " errors, the port still open";
    EXPECT_FALSE(w->link.portready);
    EXPECT_EQ(w->Port1->text(), "Com?");
    EXPECT_FALSE(w->Port1->isChecked());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(qt.quiet(300)) << qt.errors << " errors";
    EXPECT_FALSE(w->Timer1->isActive());
    w->sendkey(0x45);
    EXPECT_EQ(w->link.replywait, 0);

    // Plugged in again under the same port number, and chosen from the menu.
    sim.replug();
    qputenv("JY_COM5", sim.slavePath().toLocal8Bit());
    TComNumberF::ShowHook() = [](TComNumberF &d) { d.ComboBox1->setEditText("COM5"); };
    w->Port1->trigger();
    EXPECT_TRUE(w->Serial->IsOpen()) << w->Serial->LastError().toStdString();
    EXPECT_TRUE(w->link.portready);
    EXPECT_EQ(w->Port1->text(), "COM5");
    EXPECT_TRUE(w->Port1->isChecked());
    EXPECT_TRUE(messages.isEmpty());
    w->sendkey(0x45);
    ASSERT_TRUE(waitFor([&] { return sim.frames.size() == 1; }));
    EXPECT_EQ(sim.frames[0], checked(QByteArray("\x01\xB8\x45", 3)));
    EXPECT_TRUE(waitFor([&] { return w->link.replywait == 0; }));
}

// A terminal program has held the port for a minute: the port is refused, named so, and the
// program's lock is left as it is, until that program ends.
TEST_F(ConnectTest, PortHeldByAnotherProgramIsRefused)
{
    const QString lock = TPortHolder::discoverLock(port);
    ASSERT_FALSE(lock.isEmpty());
    TPortHolder holder(lock, TPortHolder::Terminal, 60);
    ASSERT_TRUE(holder.made);
    const auto refused = [&](int n) {
        ASSERT_EQ(messages.size(), n);
        const Message &m = messages.last();
        EXPECT_EQ(m.text, "Com Port Invalid");
        EXPECT_TRUE(m.detail.contains(sim.slavePath()) && m.detail.contains("in use by another program") &&
                    m.detail.contains(QString::number(holder.pid)) && m.detail.contains(lock))
            << m.detail.toStdString();
        EXPECT_FALSE(w->Serial->IsOpen());
        EXPECT_FALSE(w->link.portready);
        EXPECT_EQ(w->Port1->text(), "Com?");
        EXPECT_FALSE(w->Port1->isChecked());
        EXPECT_TRUE(holder.untouched());
    };
    // At the start, and chosen again from the menu while it is still held.
    w->Setupcom();
    refused(1);
    TComNumberF::ShowHook() = [](TComNumberF &d) { d.ComboBox1->setEditText("COM5"); };
    w->Port1->trigger();
    refused(2);
    w->sendkey(0x45);
    EXPECT_TRUE(sim.frames.isEmpty());

    // The other program ended: the port opens.
    holder.die();
    w->Port1->trigger();
    EXPECT_TRUE(w->Serial->IsOpen()) << w->Serial->LastError().toStdString();
    EXPECT_TRUE(w->link.portready);
    EXPECT_EQ(w->Port1->text(), "COM5");
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(ConnectTest, KeyFrameTraceAndOtherFrames)
{
    open(0);
    w->Check1Click();
    EXPECT_FALSE(w->Memo1->isHidden());
    w->sendkey(0x45);
    ASSERT_TRUE(waitFor([&] { return sim.frames.size() == 1; }, 5000));
    EXPECT_EQ(sim.frames[0], QByteArray("\x01\xB8\x45\xFE", 4));
    // The acknowledgement is a valid frame that is no read reply.
    ASSERT_TRUE(waitFor([&] { return w->link.replywait == 0; }, 5000));
    EXPECT_EQ(w->umessage->text(), "Set Serial-A to Input");
    EXPECT_EQ(w->Memo1->toPlainText(), " 01 B8 45 FE");
    w->Check1Click();
    EXPECT_TRUE(w->Memo1->isHidden());
}

TEST_F(ConnectTest, BlockListFollowsTheKeyboardType)
{
    st.kbdsettings.setKbdtype(1);
    w->ComboBox1->setCurrentIndex(3);
    w->show();
    EXPECT_EQ(w->ComboBox1->count(), 6);
    EXPECT_EQ(w->ComboBox1->currentText(), "Format Assign");
    EXPECT_FALSE(w->verifykey->isEnabled());
    EXPECT_EQ(w->windowTitle(), "Connect");
}
